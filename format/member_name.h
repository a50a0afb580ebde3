// The one policy for member names: what a stored name may be, which program
// refuses which kind of name, and how names compare when case may not
// matter. A stored name becomes a path; from an archive someone else made it
// must not reach outside the folder the user unpacks into.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "format/layout.h"
#include "format/stored_path.h"

namespace tq::format {

// Every kind of name some program refuses, in the order they are looked for.
enum class NameRefusal : std::uint8_t {
  none,
  empty,
  absolute,        // '/' or '\' first
  drive,           // "C:" and the like
  parent,          // a ".." part, '/' and '\' both separators
  reservedDevice,  // CON, PRN, AUX, NUL, COM1-9, LPT1-9 (where the host reserves them)
  dotOrEmptyPart,  // a "." part or an empty one before the last: ./A, A\., A\\B
  folderName,      // ends in a separator: names a folder, not a file
  blank,           // white space or a Ctrl-Z, which end a word of a list as tqmake reads it
  controlByte,     // a byte from 0x01 to 0x1F
  undecodable,     // bytes the code page it is read in does not define (judged by the caller)
  tooLong,         // more than the name field's 12 bytes
};

// The programs that judge names, and for what.
enum class NameJudge {
  tqsplit,    // unpacking, by the list it writes too
  tqpak,      // unpacking
  tqExtract,  // tq unpacking, listing and checking
  tqStore,    // tq writing an archive: it must unpack with every extractor on any host
};

// Whether the judge refuses names of that kind.
bool refuses(NameJudge judge, NameRefusal refusal);

// The first kind of refusal the judge finds in the name, or none.
// deviceNamesReserved: whether the host turns device names into devices (a
// store judges as if it did, whatever the host).
NameRefusal judgeName(std::string_view name, NameJudge judge, bool deviceNamesReserved);

// The kinds of refusal one name holds, each once, in the order they are
// found; held in place, since every name of an archive gets one.
class NameRefusals {
 public:
  // Adds the kind unless it is there already.
  void add(NameRefusal refusal);
  const NameRefusal* begin() const { return kinds_.data(); }
  const NameRefusal* end() const { return kinds_.data() + count_; }
  bool empty() const { return count_ == 0; }

 private:
  // A slot for each kind but none, tooLong being the last.
  std::array<NameRefusal, static_cast<std::size_t>(NameRefusal::tooLong)> kinds_{};
  std::uint8_t count_ = 0;
};

// Every kind of refusal the name holds, whoever refuses it, in order.
NameRefusals nameRefusals(std::string_view name, bool deviceNamesReserved);

// The first of a name's refusals that the judge makes, or none.
NameRefusal firstRefused(std::span<const NameRefusal> refusals, NameJudge judge);

// Why a name of that kind is refused, as the messages end: "it is an
// absolute path" and the like; "" for none and for undecodable, which the
// program that decoded the name words with its code page.
std::string_view refusalReason(NameRefusal refusal);

// A byte from 0x01 to 0x1F: DOS never allowed one in a file name, and
// shown on a terminal it can drive it.
bool holdsControlByte(std::string_view name);

// The bytes that end a word of a list as tqmake and tqsplit read it: white
// space (space, tab, LF, VT, FF, CR) between words, and the Ctrl-Z that ends
// the text. byte: 0 to 255, or anything else, which is neither.
constexpr bool isListWhiteSpace(int byte) { return byte == ' ' || (byte >= '\t' && byte <= '\r'); }
constexpr bool endsAListWord(int byte) { return isListWhiteSpace(byte) || byte == kCtrlZ; }

bool holdsSeparator(std::string_view name);

// A name's bytes as compared where case may not matter: `\` read as `/`, and
// ASCII letters in one case when ignoreCase.
std::string foldedName(std::string_view name, bool ignoreCase);

// For each name, the index of the first of the names that is the same once
// folded so: its own index where none before it is.
std::vector<std::size_t> firstOfSameName(std::span<const std::string_view> names, bool ignoreCase);

// Whether two names, as a list or an argument gives them, spell the same path
// relative to the current folder: alike once `\` is read as `/` and leading
// `./` parts are dropped. Used where the file may not exist yet.
bool sameMemberPath(std::string_view one, std::string_view other);

}  // namespace tq::format
