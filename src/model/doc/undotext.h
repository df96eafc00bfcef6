// Whole-document texts of the undo ring kept compactly: each text is cut into
// pieces at points its own content chooses, and a piece equal to one that
// another kept text already holds is shared, not stored again. Snapshots of
// one document differ in a few places, so most of each is shared.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class TUndoPiecePool;

class TUndoText {
public:
  TUndoText() = default;

  // Keeps the text, sharing the pieces the pool already knows.
  void Assign(std::string_view text, TUndoPiecePool &pool);
  void Clear();
  bool Empty() const { return FPieces.empty(); }
  size_t Size() const { return FSize; }
  std::string Text() const;
  bool Equals(std::string_view text) const;

  struct TPiece {
    std::shared_ptr<const std::string> Text;
    uint64_t Hash = 0;
  };
  const std::vector<TPiece> &Pieces() const { return FPieces; }

private:
  std::vector<TPiece> FPieces;
  size_t FSize = 0;
};

// The pieces of the texts kept by one ring, found by their content.
class TUndoPiecePool {
public:
  // The kept piece with exactly this content, or a new one.
  TUndoText::TPiece Share(std::string_view piece);
  // Forgets the pieces no kept text holds any more.
  void Sweep();
  size_t Count() const { return FPieces.size(); }

private:
  std::unordered_map<uint64_t, std::weak_ptr<const std::string>> FPieces;
  size_t FSharesSinceSweep = 0;
};

// Where the text is cut: after a run that a rolling hash of its last bytes
// marks, each piece between MinPiece and MaxPiece bytes long. An edit moves
// only the cuts near it, so the pieces elsewhere stay equal.
std::vector<size_t> UndoPieceEnds(std::string_view text);
