/*
 * Keeps the state of the telnet options between door and client. The constructor marks each offer
 * as asked, so the caller has to send the bytes from Offers for the answers to match. Negotiate
 * moves those marks as the client speaks and queues what is owed until TakeReplies hands it over.
 * Settled and SendsBinary read the same marks, and Subnegotiation needs the client's agreement
 * recorded there first.
 */
#include "platform/posix/telnet_server.h"

namespace platform {
namespace {

struct Offer {
  TelnetVerb verb;
  TelnetOption option;
};

// In the order they go out.
constexpr Offer kOffers[] = {
    {TelnetVerb::kWill, TelnetOption::kEcho},          {TelnetVerb::kWill, TelnetOption::kSuppressGoAhead},
    {TelnetVerb::kDo, TelnetOption::kSuppressGoAhead}, {TelnetVerb::kWill, TelnetOption::kBinary},
    {TelnetVerb::kDo, TelnetOption::kBinary},          {TelnetVerb::kDo, TelnetOption::kWindowSize},
};

std::string Command(TelnetVerb verb, uint8_t option) {
  // Built from a list of three chars, so option 0 stays a byte of the string and does not end it.
  return {static_cast<char>(kTelnetIac), static_cast<char>(verb), static_cast<char>(option)};
}

size_t Index(TelnetOption option) { return static_cast<size_t>(option); }

}  // namespace

TelnetServerOptions::TelnetServerOptions() {
  for (const Offer& offer : kOffers) {
    Option& o = options_[Index(offer.option)];
    // WILL concerns the door's side and DO the client's, so an option offered both ways, such as
    // BINARY, has two marks that are settled separately.
    if (offer.verb == TelnetVerb::kWill) {
      o.door = Side::kAsked;
      o.door_may = true;
    } else {
      o.client = Side::kAsked;
      o.client_may = true;
    }
  }
}

std::string TelnetServerOptions::Offers() {
  std::string out;
  for (const Offer& offer : kOffers) out += Command(offer.verb, static_cast<uint8_t>(offer.option));
  return out;
}

void TelnetServerOptions::Reply(TelnetVerb verb, uint8_t option) { replies_ += Command(verb, option); }

void TelnetServerOptions::Negotiate(TelnetVerb verb, uint8_t option) {
  Option& o = options_[option];
  bool client_side = verb == TelnetVerb::kWill || verb == TelnetVerb::kWont;
  bool on = verb == TelnetVerb::kWill || verb == TelnetVerb::kDo;
  // The client's WILL and WONT speak of its own side, its DO and DONT of the door's. The reply
  // uses the other pair: WILL is answered with DO or DONT.
  Side& side = client_side ? o.client : o.door;
  bool may = client_side ? o.client_may : o.door_may;
  TelnetVerb yes = client_side ? TelnetVerb::kDo : TelnetVerb::kWill;
  TelnetVerb no = client_side ? TelnetVerb::kDont : TelnetVerb::kWont;
  if (on) {
    if (side == Side::kYes) return;
    if (side == Side::kAsked) {
      side = Side::kYes;  // the answer to the door's offer
      return;
    }
    if (may) {
      side = Side::kYes;
      Reply(yes, option);
    } else if (!o.refused) {
      o.refused = true;
      Reply(no, option);
    }
    return;
  }
  // A refusal, or a side switched off: acknowledged only when it was on.
  if (side == Side::kYes) Reply(no, option);
  // An offer refused goes from kAsked to kNo without a reply, and Settled then counts it as
  // answered.
  side = Side::kNo;
}

void TelnetServerOptions::Subnegotiation(uint8_t option, std::string_view data) {
  // Only a client that agreed to give its size gives it.
  if (option != static_cast<uint8_t>(TelnetOption::kWindowSize) || window_size_seen_ || data.size() < 4 ||
      options_[Index(TelnetOption::kWindowSize)].client != Side::kYes) {
    return;
  }
  // Set even for 0 rows: the wait for a size is over, though Rows stays empty.
  window_size_seen_ = true;
  // The first two bytes are the columns and are not used. Rows come high byte first: 01h 2Ch gives
  // 256 + 44 = 300. Without the unsigned casts a byte from 80h up could turn negative.
  auto rows = static_cast<uint16_t>(static_cast<unsigned char>(data[2]) << 8 | static_cast<unsigned char>(data[3]));
  if (rows > 0) rows_ = rows;
}

std::string TelnetServerOptions::TakeReplies() {
  std::string out;
  // The swap empties the queue, so each answer is handed over once.
  out.swap(replies_);
  return out;
}

bool TelnetServerOptions::Settled() const {
  for (const Offer& offer : kOffers) {
    const Option& o = options_[Index(offer.option)];
    if ((offer.verb == TelnetVerb::kWill ? o.door : o.client) == Side::kAsked) return false;
  }
  return window_size_seen_ || options_[Index(TelnetOption::kWindowSize)].client != Side::kYes;
}

bool TelnetServerOptions::SendsBinary() const { return options_[Index(TelnetOption::kBinary)].door == Side::kYes; }

}  // namespace platform
