/*
 * Turns the 126 bytes of a FILES.RA record into a FileAreaRecord and back, with the same offsets
 * and rooms in both directions.
 */
#include "scanner/file_area_record.h"

#include "door/record_fields.h"

namespace scanner {

FileAreaRecord DecodeFileAreaRecord(const uint8_t* r) {
  FileAreaRecord a;
  a.AreaName = door::ReadLengthPrefixed(r + kAreaNameOffset, kAreaNameRoom);
  a.AreaPath = door::ReadLengthPrefixed(r + kAreaPathOffset, kAreaPathRoom);
  a.ListSecurity = door::ReadWord(r + kListSecurityOffset);
  for (size_t k = 0; k < kListFlagBytes; ++k) a.ListFlags[k] = r[kListFlagsOffset + k];
  return a;
}

std::array<uint8_t, kFileAreaRecordSize> EncodeFileAreaRecord(const FileAreaRecord& a) {
  // Starts from zeros, so bytes that no field covers, such as 120 to 125, stay zero and equal
  // areas give equal records.
  std::array<uint8_t, kFileAreaRecordSize> r{};
  door::PutLengthPrefixed(r.data() + kAreaNameOffset, kAreaNameRoom, a.AreaName);
  door::PutLengthPrefixed(r.data() + kAreaPathOffset, kAreaPathRoom, a.AreaPath);
  door::PutWord(r.data() + kListSecurityOffset, a.ListSecurity);
  for (size_t k = 0; k < kListFlagBytes; ++k) r[kListFlagsOffset + k] = a.ListFlags[k];
  return r;
}

}  // namespace scanner
