// Elements by OID without a copy of any OID; the OID texts are read from the
// elements themselves. OIDs are mostly a tag and a number drawn from one
// counter, so the numbers found when the index is built are usually dense:
// then an array by number holds a four-byte reference to each element. An
// element whose number is taken by another OID, lies outside that range or
// is missing goes to an open-addressed table, which holds per slot one
// control byte (empty, erased, or seven bits of the OID's hash) and a
// reference. Four to six bytes per element instead of a heap node with a
// string.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

class TOIDIndex {
public:
  void Clear();
  // Room for that many entries without growing.
  void Reserve(size_t count);
  // Enters the element under its present OID; an element without one is not
  // entered. When another element is entered under that OID already, replace
  // decides which one the index keeps.
  void Insert(pugi::xml_node node, bool replace);
  // The same with the element's OID already read (not empty).
  void Insert(pugi::xml_node node, std::string_view oid, bool replace);
  // What a build found besides the elements: the largest number an OID ends
  // in (its trailing decimal digits, within the range of an int).
  struct TBuildResult {
    bool AnyNumber = false;
    int Largest = -1;
  };
  // Empties the index and enters every element of the tree from root (root
  // included) that bears an OID; the first of two with one OID keeps the
  // entry. One walk over the tree by the library's tree walker.
  TBuildResult Build(pugi::xml_node root);
  // The element entered under that OID, if it still bears it.
  pugi::xml_node Find(std::string_view oid) const;
  void Erase(std::string_view oid);
  size_t Size() const { return FUsed + FNumbered; }
  // Entries held by number, and the slots of the hashed table.
  size_t NumberedSize() const { return FNumbered; }
  size_t Capacity() const { return FCapacity; }

  static uint32_t Hash(std::string_view text);
  // The element's OID attribute, "" when it has none.
  static const char *OIDText(pugi::xml_node node);
  // The number the first size characters of oid end in; false when they end
  // in no digit or the number is beyond the range of an int.
  static bool TrailingNumber(const char *oid, size_t size, int &number);

private:
  static constexpr size_t npos = static_cast<size_t>(-1);
  size_t Home(uint32_t hash) const { return static_cast<size_t>((uint64_t(hash) * FCapacity) >> 32); }
  size_t Next(size_t i) const { return i + 1 == FCapacity ? 0 : i + 1; }
  size_t Slot(std::string_view oid, uint32_t hash) const;
  uint32_t Encode(pugi::xml_node_struct *node, std::vector<pugi::xml_node_struct *> &far);
  pugi::xml_node_struct *Decode(uint32_t ref, const std::vector<pugi::xml_node_struct *> &far) const;
  uint32_t Encode(pugi::xml_node_struct *node) { return Encode(node, FFar); }
  pugi::xml_node_struct *Decode(uint32_t ref) const { return Decode(ref, FFar); }
  // The slot of the array by number for that OID, null when it has none.
  uint32_t *NumberSlot(std::string_view oid) const;
  // Rebuilds the table with that many slots (the hashes are read again).
  void Rehash(size_t capacity);
  void Place(pugi::xml_node_struct *node, uint32_t hash);
  void InsertHashed(pugi::xml_node_struct *node, std::string_view oid, uint32_t hash, bool replace);
  // An element a build found, with its OID text as the element holds it.
  struct TFound {
    pugi::xml_node_struct *Node;
    const char *Text;
    uint32_t Size;  // UINT32_MAX: measure again
    int32_t Number; // -1: none
    std::string_view Oid() const { return Size != UINT32_MAX ? std::string_view(Text, Size) : std::string_view(Text); }
  };
  // Enters elements found by a walk, in document order, into an empty index.
  void EnterFound(std::vector<TFound> &found);
  // The same into the hashed table of an empty index, with room for all of
  // them made at once.
  void InsertFoundHashed(const std::vector<TFound> &found);

  size_t FCapacity = 0;
  size_t FUsed = 0;   // entries
  size_t FFilled = 0; // entries and erased slots
  std::unique_ptr<uint8_t[]> FControl;
  std::unique_ptr<uint32_t[]> FRefs;
  // References are eight-byte steps from a base near the first element; an
  // element too far from it is referred to through this list instead.
  uintptr_t FBase = 0;
  bool FHasBase = false;
  std::vector<pugi::xml_node_struct *> FFar;
  // The array by number: FNumbers slots for the numbers from FLowNumber up.
  std::unique_ptr<uint32_t[]> FByNumber;
  size_t FNumbers = 0;
  int FLowNumber = 0;
  size_t FNumbered = 0;
  std::vector<pugi::xml_node_struct *> FFarNumbered;
};
