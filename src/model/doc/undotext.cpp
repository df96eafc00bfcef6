/*
 * Cuts a text into pieces by content, stores each piece through a pool that returns an equal
 * living one if it has it, and joins the pieces again on request. The texts own their pieces
 * through shared pointers while the pool holds weak ones, so a piece dies with the last text using
 * it.
 */
#include "undotext.h"

#include <array>
#include <cstring>
#include <functional>

namespace {

constexpr size_t MinPiece = 512;
constexpr size_t MaxPiece = 16384;
// A cut after about one in 2048 positions beyond the minimum.
constexpr int CutBits = 11;

// One random word per byte value for the rolling hash.
const std::array<uint64_t, 256> &Gear() {
  static const std::array<uint64_t, 256> table = [] {
    std::array<uint64_t, 256> t{};
    uint64_t x = 0x9E3779B97F4A7C15ull;
    for (uint64_t &v : t) {
      x += 0x9E3779B97F4A7C15ull;
      uint64_t z = x;
      z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
      z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
      v = z ^ (z >> 31);
    }
    return t;
  }();
  return table;
}

uint64_t PieceHash(std::string_view piece) {
  return std::hash<std::string_view>{}(piece) ^ (static_cast<uint64_t>(piece.size()) * 0x9E3779B97F4A7C15ull);
}

} // namespace

std::vector<size_t> UndoPieceEnds(std::string_view text) {
  std::vector<size_t> ends;
  ends.reserve(text.size() / 2048 + 2);
  const std::array<uint64_t, 256> &gear = Gear();
  const auto *p = reinterpret_cast<const unsigned char *>(text.data());
  const size_t n = text.size();
  size_t start = 0;
  while (start < n) {
    const size_t left = n - start;
    // The tail may be shorter than MinPiece. An empty text never gets here and yields no ends.
    if (left <= MinPiece) {
      ends.push_back(n);
      break;
    }
    const size_t limit = start + std::min(left, MaxPiece);
    size_t i = start + MinPiece;
    // The hash of the last 64 bytes before i; shifting drops older bytes.
    uint64_t h = 0;
    // Warmed up on the 64 bytes before the first candidate, so a cut depends on nearby content and
    // not on where the piece began.
    for (size_t j = i - 64; j < i; ++j) h = (h << 1) + gear[p[j]];
    size_t cut = limit;
    for (; i < limit; ++i) {
      h = (h << 1) + gear[p[i]];
      // The top bits are tested because all of the last 64 bytes reach them; the lowest bit
      // depends on the newest byte alone.
      if ((h >> (64 - CutBits)) == 0) {
        cut = i + 1;
        break;
      }
    }
    ends.push_back(cut);
    start = cut;
  }
  return ends;
}

// ---------------------------------------------------------------- TUndoText

void TUndoText::Assign(std::string_view text, TUndoPiecePool &pool) {
  std::vector<TPiece> pieces;
  const std::vector<size_t> ends = UndoPieceEnds(text);
  pieces.reserve(ends.size());
  size_t start = 0;
  for (size_t end : ends) {
    pieces.push_back(pool.Share(text.substr(start, end - start)));
    start = end;
  }
  // The old pieces are released only now, so the new text could still share them.
  FPieces = std::move(pieces);
  FSize = text.size();
}

void TUndoText::Clear() {
  FPieces.clear();
  FSize = 0;
}

std::string TUndoText::Text() const {
  std::string out;
  out.reserve(FSize);
  for (const TPiece &piece : FPieces) out += *piece.Text;
  return out;
}

bool TUndoText::Equals(std::string_view text) const {
  if (text.size() != FSize) return false;
  size_t at = 0;
  for (const TPiece &piece : FPieces) {
    const std::string &s = *piece.Text;
    // Piece sizes add up to FSize, so the size check above keeps this within text.
    if (std::memcmp(text.data() + at, s.data(), s.size()) != 0) return false;
    at += s.size();
  }
  return true;
}

// ---------------------------------------------------------------- TUndoPiecePool

TUndoText::TPiece TUndoPiecePool::Share(std::string_view piece) {
  const uint64_t hash = PieceHash(piece);
  auto it = FPieces.find(hash);
  if (it != FPieces.end())
    if (std::shared_ptr<const std::string> kept = it->second.lock(); kept && *kept == piece) return {kept, hash};
  auto made = std::make_shared<const std::string>(piece);
  // When another content has the same hash, its entry is replaced: texts holding that piece keep
  // it, but it is no longer found for sharing.
  FPieces[hash] = made;
  // Forgotten pieces leave their entries behind; clear them now and then.
  if (++FSharesSinceSweep >= 8192) Sweep();
  return {made, hash};
}

void TUndoPiecePool::Sweep() {
  FSharesSinceSweep = 0;
  for (auto it = FPieces.begin(); it != FPieces.end();)
    it = it->second.expired() ? FPieces.erase(it) : std::next(it);
}
