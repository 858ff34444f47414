// The control lines (kludges) the tracker writes into message texts, each as
// SOH, the line and CR.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

#include "common/address.h"

namespace common {

constexpr char kSoh = '\x01';

// "INTL z:n/f z:n/f": destination, then origin, points left out.
std::string intlLine(const FidoAddress& destination, const FidoAddress& origin);
// "FMPT p" / "TOPT p"; empty when the point is 0.
std::string fmptLine(uint16_t originPoint);
std::string toptLine(uint16_t destinationPoint);
// "MSGID: <origin in full form><domain> <serial as 8 hex digits>"; packed
// messages pass an empty domain.
std::string msgidLine(const FidoAddress& origin, std::string_view domain, uint32_t serial);
// "Via <address> @YYYYMMDD.HHMMSS.UTC<offset> Pelorin 3.07/386" of local time.
std::string viaLine(std::string_view addressText, const std::tm& local, std::string_view utcOffset);

}  // namespace common
