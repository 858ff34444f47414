/*
 * Ties each script command word to the handler that runs it, the shapes of its arguments and the
 * data the handler works on. Many words share one handler; the row's target then names the header
 * text, address, attribute bit, mark or switch it applies to. The same shapes serve the reader
 * that fills a run's arguments and the script check, so both split a line alike. Lookup goes
 * through findCommand, which builds an upper-case index of the table at its first call and returns
 * pointers into the table itself.
 */
#include "script/commands.h"

#include <algorithm>
#include <array>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/lookup.h"
#include "common/text.h"
#include "script/handlers.h"

namespace script {

namespace {

using common::CurrentMessage;
using common::FidoAddress;
using common::RunContext;

// Pointers to members, bound to no object: a handler applies them to the message at hand, as in
// ctx.message.*row.target.address. One function can so serve both addresses, and the values fit
// into a constexpr table.
constexpr auto kFrom = &CurrentMessage::fromAddress;
constexpr auto kTo = &CurrentMessage::toAddress;
constexpr auto kBreakOnFalse = &ScriptRun::breakOnFalse;
// The script check compares a row's runSwitch with this very member to follow NOCASE and REALCASE.
// Rows that changed the switch by another route would leave its label comparison in the wrong case
// mode.
constexpr auto kCaseSensitive = &ScriptRun::caseSensitive;
constexpr auto kBusyFlags = &ScriptRun::busyFlags;
// testInBody and testMessageSize dereference ctx.message.file without a test of their own, so
// their rows have to carry this mark. A new command that touches the stored file needs it as well.
constexpr auto kNeedsFile = FileUse::NeedsFile;

// Designated initializers must follow the member order of CommandTarget, and members left out keep
// their defaults. The result holds the bit and the change, with no address, mark or switch.
constexpr CommandTarget setBit(uint16_t bit) {
    return {.attributeBit = bit, .bitChange = BitChange::Set};
}
// SETPVT and CLEARPVT share changeAttribute, and their targets differ in bitChange alone.
constexpr CommandTarget clearBit(uint16_t bit) {
    return {.attributeBit = bit, .bitChange = BitChange::Clear};
}

using common::keywordBit;
using common::NodeKeyword;

constexpr uint16_t kDown = keywordBit(NodeKeyword::Down);
constexpr uint16_t kHold = keywordBit(NodeKeyword::Hold);
constexpr uint16_t kPvt = keywordBit(NodeKeyword::Pvt);
// A coordinator's line counts as a hub's.
constexpr uint16_t kHubs = keywordBit(NodeKeyword::Hub) | keywordBit(NodeKeyword::Host) |
                           keywordBit(NodeKeyword::Region) | keywordBit(NodeKeyword::Zone);

using Form = ArgumentForm;
using Takes = ArgumentTakes;

// Takes::Anything makes the check pass the value unseen, even an empty one, so SUBJ without a text
// brings no message.
constexpr ArgumentShape kText[] = {{Form::Rest, Takes::Anything}};
// The check compares this value with the label lines of the whole script, under the case switch in
// force at that line.
constexpr ArgumentShape kLabel[] = {{Form::Rest, Takes::Label}};
// A WordList is one entry of the row however many words the line holds. The handler takes them all
// from argumentWords(run, 0) and is true when one matches, while the check judges each word by
// itself.
constexpr ArgumentShape kAddressList[] = {{Form::WordList, Takes::Address}};
// Each word has to read as a number from 0 to 65535, the range of the uint16_t address members it
// is compared with.
constexpr ArgumentShape kPartList[] = {{Form::WordList, Takes::AddressPart}};
// The check allows a sign and digits up to INT32_MAX but knows no range for the single command.
// HOUR 99 therefore passes, and at run time it is simply false.
constexpr ArgumentShape kNumber[] = {{Form::Rest, Takes::Number}};
// One number instead of a list, for the rows that set a zone rather than test one; the range is
// the same as in kPartList.
constexpr ArgumentShape kAddressPart[] = {{Form::Rest, Takes::AddressPart}};
// A required address: leaving it out is reported, whereas an empty Takes::OptionalAddress passes
// in silence.
constexpr ArgumentShape kAddress[] = {{Form::Word, Takes::Address}};
// Paths are not looked up by the check, since a missing file can be quite normal: EXISTFILE exists
// to ask that question.
constexpr ArgumentShape kPath[] = {{Form::Rest, Takes::Path}};
// Stricter than a path: MOVE and COPY get a message when the directory they name does not exist at
// the time of the check.
constexpr ArgumentShape kDirectory[] = {{Form::Rest, Takes::Directory}};
// base, "from name", from address, "to name", template, "subject"
constexpr ArgumentShape kJamEcho[] = {
    {Form::Word, Takes::Path},     {Form::Quoted, Takes::Anything},
    {Form::Word, Takes::Address},  {Form::Quoted, Takes::Anything},
    {Form::Word, Takes::Template}, {Form::Quoted, Takes::Anything}};
// template, file
constexpr ArgumentShape kTemplateToFile[] = {{Form::Word, Takes::Template},
                                             {Form::Word, Takes::Path}};
// template
constexpr ArgumentShape kBounce[] = {{Form::Word, Takes::Template}};
// destination, template, to name
constexpr ArgumentShape kForward[] = {{Form::Word, Takes::Address},
                                      {Form::Word, Takes::ForwardTemplate},
                                      {Form::Rest, Takes::Anything}};
// "from name", from address, "to name", to address, "subject", template
constexpr ArgumentShape kMakeMessage[] = {
    {Form::Quoted, Takes::Anything}, {Form::Word, Takes::Address},
    {Form::Quoted, Takes::Anything}, {Form::Word, Takes::Address},
    {Form::Quoted, Takes::Anything}, {Form::Word, Takes::Template}};
// flavour, destination, origin, password
constexpr ArgumentShape kPack[] = {{Form::Word, Takes::Flavour},
                                   {Form::Word, Takes::OptionalAddress},
                                   {Form::Word, Takes::OptionalAddress},
                                   {Form::Word, Takes::Anything}};
// flavour, destination, mode
constexpr ArgumentShape kAttach[] = {{Form::Word, Takes::Flavour},
                                     {Form::Word, Takes::OptionalAddress},
                                     {Form::Word, Takes::Anything}};
// destination
constexpr ArgumentShape kRequest[] = {{Form::Word, Takes::OptionalAddress}};
// "from name", from address, "to name", to address, "subject", area, template,
// destination, origin, password
constexpr ArgumentShape kMakePacket[] = {
    {Form::Quoted, Takes::Anything},      {Form::Word, Takes::Address},
    {Form::Quoted, Takes::Anything},      {Form::Word, Takes::Address},
    {Form::Quoted, Takes::Anything},      {Form::Word, Takes::Anything},
    {Form::Word, Takes::Template},        {Form::Word, Takes::Address},
    {Form::Word, Takes::OptionalAddress}, {Form::Word, Takes::Anything}};
// program, its argument words
constexpr ArgumentShape kProgram[] = {{Form::Word, Takes::Path}, {Form::Program, Takes::Anything}};

// Codes are neither positions nor unique: GOTO and JMP share 10, and APPENDTOFILE with 70 stands
// after EXISTATTACH with 122, so the array must not be indexed by code. A row has to set the
// target fields its handler reads, because the pointer members default to null and the handlers
// dereference them untested. FROMADR and FROMADR3D show the pattern: both run testAddress, and
// only withPoint differs. A row that leaves out the last member gets FileUse::None. Words may have
// at most 64 characters, the size of the buffer in findCommand.
constexpr ScriptCommand kCommands[] = {
    {"OUTLOG", 1, outLog, kText, {}},
    {"LOGSTART", 2, setLogText, kText, {.logText = &RunContext::logPrefix}},
    {"LOGEND", 3, setLogText, kText, {.logText = &RunContext::logSuffix}},
    {"LOGDROP", 4, dropLogTexts, {}, {}},
    {"BREAK", 5, setRunSwitch, {}, {.runSwitch = kBreakOnFalse, .switchValue = true}},
    {"NOBREAK", 6, setRunSwitch, {}, {.runSwitch = kBreakOnFalse, .switchValue = false}},
    {"NOCASE", 7, setRunSwitch, {}, {.runSwitch = kCaseSensitive, .switchValue = false}},
    {"REALCASE", 8, setRunSwitch, {}, {.runSwitch = kCaseSensitive, .switchValue = true}},
    {"QUIT", 9, quitScript, {}, {}},
    {"GOTO", 10, jumpToLabel, kLabel, {.jumpWhen = JumpWhen::Always}},
    {"JMP", 10, jumpToLabel, kLabel, {.jumpWhen = JumpWhen::Always}},
    {"JE", 11, jumpToLabel, kLabel, {.jumpWhen = JumpWhen::OnTrue}},
    {"JNE", 12, jumpToLabel, kLabel, {.jumpWhen = JumpWhen::OnFalse}},
    {"SUBJ", 13, testTextEquals, kText, {.text = HeaderText::Subject}},
    {"INSUBJ", 14, testTextContains, kText, {.text = HeaderText::Subject}},
    {"TONAME", 15, testTextEquals, kText, {.text = HeaderText::ToName}},
    {"FROMNAME", 16, testTextEquals, kText, {.text = HeaderText::FromName}},
    {"FROMADR", 17, testAddress, kAddressList, {.address = kFrom, .withPoint = true}},
    {"FROMADR3D", 18, testAddress, kAddressList, {.address = kFrom}},
    {"TOADR", 19, testAddress, kAddressList, {.address = kTo, .withPoint = true}},
    {"TOADR3D", 20, testAddress, kAddressList, {.address = kTo}},
    {"TOZONE", 21, testAddressPart, kPartList, {.address = kTo, .part = &FidoAddress::zone}},
    {"TONET", 22, testAddressPart, kPartList, {.address = kTo, .part = &FidoAddress::net}},
    {"TONODE", 23, testAddressPart, kPartList, {.address = kTo, .part = &FidoAddress::node}},
    {"TOPOINT", 24, testAddressPart, kPartList, {.address = kTo, .part = &FidoAddress::point}},
    {"FROMZONE", 25, testAddressPart, kPartList, {.address = kFrom, .part = &FidoAddress::zone}},
    {"FROMNET", 26, testAddressPart, kPartList, {.address = kFrom, .part = &FidoAddress::net}},
    {"FROMNODE", 27, testAddressPart, kPartList, {.address = kFrom, .part = &FidoAddress::node}},
    {"FROMPOINT", 28, testAddressPart, kPartList, {.address = kFrom, .part = &FidoAddress::point}},
    {"LOOP", 29, testMark, {}, {.mark = &CurrentMessage::isLoop}},
    {"DUPE", 30, testMark, {}, {.mark = &CurrentMessage::isDupe}},
    {"INTL", 31, testKludge, {}, {.kludge = &CurrentMessage::intlKludge}},
    {"MSGID", 32, testKludge, {}, {.kludge = &CurrentMessage::msgidKludge}},
    {"TOLISTED", 33, testListed, {}, {.address = kTo}},
    {"FROMLISTED", 34, testListed, {}, {.address = kFrom}},
    {"EMPTY", 35, testMark, {}, {.mark = &CurrentMessage::isEmpty}},
    {"INBODY", 36, testInBody, kText, {}, kNeedsFile},
    {"MSGSIZE", 37, testMessageSize, kNumber, {}, kNeedsFile},
    {"UUE", 38, testUue, {}, {}},
    {"PVT", 39, testAttribute, {}, {.attributeBit = common::kAttrPrivate}},
    {"CRA", 40, testAttribute, {}, {.attributeBit = common::kAttrCrash}},
    {"RCV", 41, testAttribute, {}, {.attributeBit = common::kAttrReceived}},
    {"SNT", 42, testAttribute, {}, {.attributeBit = common::kAttrSent}},
    {"ATT", 43, testAttribute, {}, {.attributeBit = common::kAttrFileAttached}},
    {"TRS", 44, testAttribute, {}, {.attributeBit = common::kAttrInTransit}},
    {"ORP", 45, testAttribute, {}, {.attributeBit = common::kAttrOrphan}},
    {"K/S", 46, testAttribute, {}, {.attributeBit = common::kAttrKillSent}},
    {"LOC", 47, testAttribute, {}, {.attributeBit = common::kAttrLocal}},
    {"HLD", 48, testAttribute, {}, {.attributeBit = common::kAttrHold}},
    {"FRQ", 49, testAttribute, {}, {.attributeBit = common::kAttrFileRequest}},
    {"RRQ", 50, testAttribute, {}, {.attributeBit = common::kAttrReturnReceiptRequest}},
    {"RRC", 51, testAttribute, {}, {.attributeBit = common::kAttrIsReturnReceipt}},
    {"ARQ", 52, testAttribute, {}, {.attributeBit = common::kAttrAuditRequest}},
    {"URQ", 53, testAttribute, {}, {.attributeBit = common::kAttrUpdateRequest}},
    {"ZON", 54, testMark, {}, {.mark = &CurrentMessage::flagZON}},
    {"DIR", 55, testMark, {}, {.mark = &CurrentMessage::flagDIR}},
    {"LOK", 56, testMark, {}, {.mark = &CurrentMessage::flagLOK}},
    {"KFS", 57, testMark, {}, {.mark = &CurrentMessage::flagKFS}},
    {"CFM", 58, testMark, {}, {.mark = &CurrentMessage::flagCFM}},
    {"XMA", 59, testMark, {}, {.mark = &CurrentMessage::flagXMA}},
    {"IMM", 60, testMark, {}, {.mark = &CurrentMessage::flagIMM}},
    {"TFS", 61, testMark, {}, {.mark = &CurrentMessage::flagTFS}},
    {"A/S", 62, testMark, {}, {.mark = &CurrentMessage::flagAS}},
    {"HUB", 63, testMark, {}, {.mark = &CurrentMessage::flagHUB}},
    {"MOVE", 64, moveMessage, kDirectory, {}, kNeedsFile},
    {"COPY", 65, copyMessage, kDirectory, {}, kNeedsFile},
    {"SEMAPHORE", 66, createSemaphore, kPath, {}},
    {"DELETE", 67, deleteMessage, {}, {}, kNeedsFile},
    {"DELETEATTACH", 68, deleteAttachments, {}, {}},
    {"WRITETOJAMECHO", 69, writeToJamEcho, kJamEcho, {}},
    {"BOUNCE", 71, bounceMessage, kBounce, {}},
    {"FORWARD", 72, forwardMessage, kForward, {}, kNeedsFile},
    {"MAKEMSG", 73, makeMessage, kMakeMessage, {}},
    {"SETPVT", 74, changeAttribute, {}, setBit(common::kAttrPrivate), kNeedsFile},
    {"CLEARPVT", 75, changeAttribute, {}, clearBit(common::kAttrPrivate), kNeedsFile},
    {"SETCRA", 76, changeAttribute, {}, setBit(common::kAttrCrash), kNeedsFile},
    {"CLEARCRA", 77, changeAttribute, {}, clearBit(common::kAttrCrash), kNeedsFile},
    {"SETRCV", 78, changeAttribute, {}, setBit(common::kAttrReceived), kNeedsFile},
    {"CLEARRCV", 79, changeAttribute, {}, clearBit(common::kAttrReceived), kNeedsFile},
    {"SETSNT", 80, changeAttribute, {}, setBit(common::kAttrSent), kNeedsFile},
    {"CLEARSNT", 81, changeAttribute, {}, clearBit(common::kAttrSent), kNeedsFile},
    {"SETATT", 82, changeAttribute, {}, setBit(common::kAttrFileAttached), kNeedsFile},
    {"CLEARATT", 83, changeAttribute, {}, clearBit(common::kAttrFileAttached), kNeedsFile},
    {"SETTRS", 84, changeAttribute, {}, setBit(common::kAttrInTransit), kNeedsFile},
    {"CLEARTRS", 85, changeAttribute, {}, clearBit(common::kAttrInTransit), kNeedsFile},
    {"SETORP", 86, changeAttribute, {}, setBit(common::kAttrOrphan), kNeedsFile},
    {"CLEARORP", 87, changeAttribute, {}, clearBit(common::kAttrOrphan), kNeedsFile},
    {"SETK/S", 88, changeAttribute, {}, setBit(common::kAttrKillSent), kNeedsFile},
    {"CLEARK/S", 89, changeAttribute, {}, clearBit(common::kAttrKillSent), kNeedsFile},
    {"SETLOC", 90, changeAttribute, {}, setBit(common::kAttrLocal), kNeedsFile},
    {"CLEARLOC", 91, changeAttribute, {}, clearBit(common::kAttrLocal), kNeedsFile},
    {"SETHLD", 92, changeAttribute, {}, setBit(common::kAttrHold), kNeedsFile},
    {"CLEARHLD", 93, changeAttribute, {}, clearBit(common::kAttrHold), kNeedsFile},
    {"SETFRQ", 94, changeAttribute, {}, setBit(common::kAttrFileRequest), kNeedsFile},
    {"CLEARFRQ", 95, changeAttribute, {}, clearBit(common::kAttrFileRequest), kNeedsFile},
    {"SETRRQ", 96, changeAttribute, {}, setBit(common::kAttrReturnReceiptRequest), kNeedsFile},
    {"CLEARRRQ", 97, changeAttribute, {}, clearBit(common::kAttrReturnReceiptRequest), kNeedsFile},
    {"SETRRC", 98, changeAttribute, {}, setBit(common::kAttrIsReturnReceipt), kNeedsFile},
    {"CLEARRRC", 99, changeAttribute, {}, clearBit(common::kAttrIsReturnReceipt), kNeedsFile},
    {"SETARQ", 100, changeAttribute, {}, setBit(common::kAttrAuditRequest), kNeedsFile},
    {"CLEARARQ", 101, changeAttribute, {}, clearBit(common::kAttrAuditRequest), kNeedsFile},
    {"SETURQ", 102, changeAttribute, {}, setBit(common::kAttrUpdateRequest), kNeedsFile},
    {"CLEARURQ", 103, changeAttribute, {}, clearBit(common::kAttrUpdateRequest), kNeedsFile},
    {"BUSYSYSTEMCHECK", 104, testBusySystem, kAddress, {}},
    {"BUSYSYSTEMSET", 105, setBusySystem, kAddress, {}},
    {"BUSYSYSTEMUNSET", 106, unsetBusySystem, kAddress, {}},
    {"BUSYSYSTEMFLAGS", 107, setRunSwitch, {}, {.runSwitch = kBusyFlags, .switchValue = true}},
    {"NOBUSYSYSTEMFLAGS", 108, setRunSwitch, {}, {.runSwitch = kBusyFlags, .switchValue = false}},
    {"PACK", 109, packMessage, kPack, {}, kNeedsFile},
    {"PACKPKT", 110, packMessageToFilePacket, kPack, {}, kNeedsFile},
    {"ATTACH", 111, attachFiles, kAttach, {}},
    {"FREQ", 112, requestFiles, kRequest, {}},
    {"SETSUBJ", 113, setHeaderField, kText, {.text = HeaderText::Subject}, kNeedsFile},
    {"SETFROMNAME", 114, setHeaderField, kText, {.text = HeaderText::FromName}, kNeedsFile},
    {"SETTONAME", 115, setHeaderField, kText, {.text = HeaderText::ToName}, kNeedsFile},
    {"INFROMNAME", 118, testTextContains, kText, {.text = HeaderText::FromName}},
    {"INTONAME", 119, testTextContains, kText, {.text = HeaderText::ToName}},
    {"MAKEPKT", 116, makePacket, kMakePacket, {}},
    {"VIA", 117, testMark, {}, {.mark = &CurrentMessage::hasVia}},
    {"EXEC", 120, executeProgram, kProgram, {}},
    {"WRITETOFILE", 121, writeTemplateToFile, kTemplateToFile, {}},
    {"EXISTATTACH", 122, testExistAttach, {}, {}},
    {"APPENDTOFILE", 70, appendTemplateToFile, kTemplateToFile, {}},
    {"SECOND", 123, testClock, kNumber, {.clockField = &std::tm::tm_sec}},
    {"MINUTE", 124, testClock, kNumber, {.clockField = &std::tm::tm_min}},
    {"HOUR", 125, testClock, kNumber, {.clockField = &std::tm::tm_hour}},
    {"STRIPPATH", 126, stripPaths, {}, {}, kNeedsFile},
    {"SETTOZONE", 128, setZone, kAddressPart, {.address = kTo}},
    {"SETFROMZONE", 127, setZone, kAddressPart, {.address = kFrom}},
    {"EXISTFILE", 129, testExistFile, kPath, {}},
    {"TODOWN", 130, testListedAs, {}, {.address = kTo, .nodeKeywords = kDown}},
    {"TOHOLD", 131, testListedAs, {}, {.address = kTo, .nodeKeywords = kHold}},
    {"TOPVT", 132, testListedAs, {}, {.address = kTo, .nodeKeywords = kPvt}},
    {"TOHUB", 133, testListedAs, {}, {.address = kTo, .nodeKeywords = kHubs}},
    {"FROMDOWN", 134, testListedAs, {}, {.address = kFrom, .nodeKeywords = kDown}},
    {"FROMHOLD", 135, testListedAs, {}, {.address = kFrom, .nodeKeywords = kHold}},
    {"FROMPVT", 136, testListedAs, {}, {.address = kFrom, .nodeKeywords = kPvt}},
    {"FROMHUB", 137, testListedAs, {}, {.address = kFrom, .nodeKeywords = kHubs}},
};

}  // namespace

// The span covers the static array itself, so it stays valid for the life of the program, and its
// rows are the same objects findCommand points to.
std::span<const ScriptCommand> commandTable() { return kCommands; }

namespace {

// The rows by their word in upper case; of two rows with one word the first
// is kept, as a search in table order finds it.
struct CommandIndex {
    std::vector<std::string> words;  // the keys' storage, never moved once filled
    // Keys are views into words and values point at rows of kCommands, so the map owns no text. A
    // copied CommandIndex would keep keys that view the strings of its source.
    std::unordered_map<std::string_view, const ScriptCommand*> rows;
    // Length of the longest table word, 17 for NOBUSYSYSTEMFLAGS. It is computed from the rows, so
    // a longer new word needs no change here.
    size_t longest = 0;
};

// Returning the index by value keeps the keys valid: the local is either built in place or moved,
// and a moved vector hands over its buffer with the strings where they were.
CommandIndex buildCommandIndex() {
    CommandIndex index;
    // Makes room for every row up front, so emplace_back never reallocates. Short strings usually
    // keep their characters inside the string object, and a reallocation would leave the views
    // already stored in rows pointing at freed memory.
    index.words.reserve(std::size(kCommands));
    for (const ScriptCommand& row : kCommands) {
        std::string& word = index.words.emplace_back(row.word);
        // The folding comes before the word is used as a key, since changing the characters later
        // would no longer fit the stored hash. Table words may therefore be written in any letter
        // case.
        for (char& c : word) c = common::upperAscii(c);
        // emplace leaves an existing entry alone, so a later row with an equal word is ignored.
        // Assigning through operator[] would let the last row win instead.
        index.rows.emplace(word, &row);
        index.longest = std::max(index.longest, word.size());
    }
    return index;
}

}  // namespace

// The index is a function-local static, built at the first call; the language guards that step if
// several threads arrive at once. For example, "goto" is folded to "GOTO" and leads to the row
// with code 10, while "GOT" finds nothing, because only whole words match. An empty word gives
// nullptr too, as no row has one. The result points into kCommands, so a caller may keep it.
const ScriptCommand* findCommand(std::string_view word) {
    static const CommandIndex index = buildCommandIndex();
    // A word longer than every key cannot match, so with the present table 18 characters or more
    // end here, before any folding.
    if (word.size() > index.longest) return nullptr;
    // A stack buffer spares each lookup a string allocation. Its content is indeterminate until
    // the loop below fills the first word.size() places, and no others are read.
    std::array<char, 64> upper;
    // Keeps the loop below inside the buffer whatever the table holds. A row of more than 64
    // characters would raise longest and let such words past the test above; here they come back
    // as not found.
    if (word.size() > upper.size()) return nullptr;
    // This has to be the same folding that buildCommandIndex applies to the keys, or equal words
    // would not meet.
    for (size_t i = 0; i < word.size(); ++i) upper[i] = common::upperAscii(word[i]);
    // The length is passed along because the buffer has no terminating zero; a view made from the
    // pointer alone would run on past the word.
    auto found = index.rows.find(std::string_view(upper.data(), word.size()));
    return found == index.rows.end() ? nullptr : found->second;
}

}  // namespace script
