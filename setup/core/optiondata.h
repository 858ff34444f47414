// Data records of the six option dialogs and their conversions to and from
// MainConfig. Fields stand in the order of the dialog's controls; nothing is
// checked for range or syntax.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/records.h"

namespace setup {

// Item texts of the clusters, item i standing for bit i of the mask.
inline constexpr std::array<const char*, 10> kLogLevelItems = {
    "Error",     "Warning", "User",  "Netmail",  "BSO",
    "Semaphore", "File",    "Debug", "External", "Unknown"};
inline constexpr std::array<const char*, 15> kAttributeItems = {"PVT", "CRA", "RCV", "SNT", "ATT",
                                                                "TRS", "ORP", "K/S", "LOC", "HLD",
                                                                "FRQ", "RRQ", "RRC", "ARQ", "URQ"};
inline constexpr std::array<const char*, 3> kAfterDeleteMoveItems = {
    "Nothing", "Stop Current Script", "Stop All Scripts"};

struct GeneralOptionsData {
    std::string sysopName;
    std::string utcOffset;
    std::string uueDepth;
};

struct PathOptionsData {
    std::string scanMask;
    std::string pktOutbound;
    std::string outbound;
};

struct LogOptionsData {
    std::string logFile;
    uint16_t logMask = 0;
};

struct MessageOptionsData {
    uint16_t updateLastread = 0;
    std::string nonStdFlags;
};

struct ScriptOptionsData {
    uint16_t keepAnswers = 0;  // the inverse of killAnswers
    uint16_t afterDeleteMove = 0;
};

struct PackingOptionsData {
    uint16_t insertIntl = 0;
    uint16_t clearBeforePack = 0;
    uint16_t setAfterPack = 0;
};

GeneralOptionsData generalOptionsToDialog(const common::MainConfig& config);
void generalOptionsFromDialog(const GeneralOptionsData& data, common::MainConfig& config);
PathOptionsData pathOptionsToDialog(const common::MainConfig& config);
void pathOptionsFromDialog(const PathOptionsData& data, common::MainConfig& config);
LogOptionsData logOptionsToDialog(const common::MainConfig& config);
void logOptionsFromDialog(const LogOptionsData& data, common::MainConfig& config);
MessageOptionsData messageOptionsToDialog(const common::MainConfig& config);
void messageOptionsFromDialog(const MessageOptionsData& data, common::MainConfig& config);
ScriptOptionsData scriptOptionsToDialog(const common::MainConfig& config);
void scriptOptionsFromDialog(const ScriptOptionsData& data, common::MainConfig& config);
PackingOptionsData packingOptionsToDialog(const common::MainConfig& config);
void packingOptionsFromDialog(const PackingOptionsData& data, common::MainConfig& config);

// The standard decimal conversion: leading blanks, an optional sign, then
// digits; 0 when there are none. Wraps as 32-bit arithmetic does.
int32_t leadingNumber(std::string_view text);

// An offset the UTC rule accepts as "+H", "-H" or "0", with ":MM" when it
// has minutes ("+05:30" and "+0530" become "+5:30"); any other text as "+%d"
// for 1 and more, "%d" otherwise, of its leading number.
std::string normaliseUtcOffset(std::string_view text);

// A check-box cluster's value: item i is bit i; bits beyond the shown items
// keep what they came with.
class CheckBoxValue {
  public:
    explicit CheckBoxValue(uint16_t value) : value_(value) {}
    bool isChecked(size_t item) const { return (value_ >> item) & 1u; }
    void setChecked(size_t item, bool checked);
    uint16_t value() const { return value_; }

  private:
    uint16_t value_;
};

// A radio cluster's value: the selected index. A value with no item shows
// no selection and stays as it came until an item is selected.
class RadioValue {
  public:
    explicit RadioValue(uint16_t value) : value_(value) {}
    bool isSelected(size_t item) const { return value_ == item; }
    void select(size_t item) { value_ = static_cast<uint16_t>(item); }
    uint16_t value() const { return value_; }

  private:
    uint16_t value_;
};

}  // namespace setup
