# The labels of the tests, which pick a set of them (ctest -L LABEL, -LE
# LABEL to leave one out). They come from rules, by the directory or
# executable a test is in and by its name, never from the test itself, so
# that a test added to any file has its labels at once:
#   quick     the tests of unit_tests and the fuzz replays: the code and the
#             simulated machine, no real program (tools/test --quick)
#   programs  every other test: the real programs, run as a host runs them
#   slow      the floods, the long listings (LongListing.*) and the few
#             programs' tests below that take over 10 s by design
#   flood     the callers who flood the line (a suite named *Flood*)
#   threads   the tests in which threads run beside the main one: the stat
#             threads of a search over more than 4,095 names, the name
#             lookup of a tcp: line, the key watcher, and tests that start
#             threads of their own (tools/test --threads runs them under
#             ThreadSanitizer). A test whose suite or name says Thread or
#             Watcher has the label by its name; any other goes in the list
#             below. The floods' writer is a thread of the test alone, and
#             under ThreadSanitizer a long listing outlasts their waits:
#             they are not in the set.
# CMake reads this file for the tests of add_test, and ctest for those that
# gtest_discover_tests finds as it runs (tests/CMakeLists.txt).

# Each rule is a list of regular expressions over the name ctest shows.
set(DOORS_FLOOD_TESTS [[^[^.]*Flood[^.]*\.]])
set(DOORS_SLOW_TESTS
    [[^LongListing\.]]
    [[^LinesTest\.ACallerWhoStopsTakingTheEndHoldsTheDoorThirtySecondsAtMost]]
    [[^Keys\.AKeyTypedBeforeTheListingActsAfterItsFirstLine]]
    [[^ProgramsTest\.StartupFailuresAndTheirOrder]]
    [[^ExactTest\.TextFilesWithLfEndsReadAsWithCrLf]]
    [[^DirectNodeTest\.AGuestWhateverTheClientAnswers]]  # six sessions
    [[^SysopErrorsDescriptors\.RunningOutOfDescriptorsIsLoggedWithTheHostPath]])  # up to 21 sessions
set(DOORS_THREAD_TESTS
    [[^[^ ]*(Thread|Watcher)]]  # up to the parameter ctest shows after a space
    [[^StatAheadTest\.]]
    [[^ConnectTcp\.]]
    [[^LongListing\.PagesLongerThan32767Lines]]  # an area of 20,000 files
    [[^Hosts/TcpLines\..*ByName]]
    [[^Robustness\.]])  # sessions set up on several threads at once
list(JOIN DOORS_FLOOD_TESTS "|" DOORS_FLOOD_TESTS)
list(JOIN DOORS_SLOW_TESTS "|" DOORS_SLOW_TESTS)
list(JOIN DOORS_THREAD_TESTS "|" DOORS_THREAD_TESTS)

# Gives `test`, which is in a place labelled `base` (quick or programs), its
# labels and its cost. A first run, before ctest has timed any test, starts
# the costly ones first, so that none of them is left running alone at the
# end.
function(doors_label_test test base)
  set(labels ${base})
  set(cost 0)
  if(test MATCHES "${DOORS_FLOOD_TESTS}")
    list(APPEND labels slow flood)
    set(cost 30)
  elseif(test MATCHES "${DOORS_SLOW_TESTS}")
    list(APPEND labels slow)
    set(cost 30)
  endif()
  if(test MATCHES "${DOORS_THREAD_TESTS}")
    list(APPEND labels threads)
  endif()
  set_tests_properties("${test}" PROPERTIES LABELS "${labels}" COST ${cost})
endfunction()

# Labels, once the calling directory's CMakeLists.txt has been read, every
# test that add_test added there, `base` as above.
function(doors_label_added_tests base)
  # A deferred call's arguments are read when it runs: `base` goes in now.
  cmake_language(EVAL CODE "cmake_language(DEFER CALL doors_label_tests_of_directory [[${base}]])")
endfunction()
function(doors_label_tests_of_directory base)
  get_property(tests DIRECTORY PROPERTY TESTS)
  foreach(test IN LISTS tests)
    doors_label_test("${test}" ${base})
  endforeach()
endfunction()
