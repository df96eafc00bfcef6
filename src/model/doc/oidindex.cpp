#include "oidindex.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace {

constexpr uint8_t Empty = 0;
constexpr uint8_t Erased = 1;
// Set in every used control byte; the other seven bits come from the hash.
constexpr uint8_t Used = 0x80;
// References with this bit set index the list of far elements.
constexpr uint32_t FarBit = 0x80000000u;
// A slot of the array by number that holds no element.
constexpr uint32_t Vacant = 0xffffffffu;
// Half the reach of a reference on either side of the base.
constexpr uintptr_t HalfReach = uintptr_t(1) << 33;

uint8_t Tag(uint32_t hash) { return static_cast<uint8_t>(Used | (hash & 0x7f)); }

bool IsOIDName(const char *name) { return name[0] == 'O' && name[1] == 'I' && name[2] == 'D' && name[3] == 0; }

std::string_view OIDOf(pugi::xml_node_struct *node) { return TOIDIndex::OIDText(pugi::xml_node(node)); }

} // namespace

uint32_t TOIDIndex::Hash(std::string_view text) {
  // Eight bytes at a time: OIDs are short, and a byte-wise hash would cost
  // more than the probing.
  const char *p = text.data();
  const size_t size = text.size();
  size_t n = size;
  uint64_t h = 0x9e3779b97f4a7c15ull ^ size;
  while (n >= 8) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    h = (h ^ w) * 0xff51afd7ed558ccdull;
    h ^= h >> 32;
    p += 8;
    n -= 8;
  }
  if (n) {
    // The rest in whole loads, overlapping bytes already taken.
    uint64_t w;
    if (size >= 8) {
      std::memcpy(&w, text.data() + size - 8, 8);
    } else if (n >= 4) {
      uint32_t a, b;
      std::memcpy(&a, p, 4);
      std::memcpy(&b, p + n - 4, 4);
      w = (uint64_t(a) << 32) | b;
    } else {
      w = uint64_t(static_cast<unsigned char>(p[0])) | uint64_t(static_cast<unsigned char>(p[n / 2])) << 8 |
          uint64_t(static_cast<unsigned char>(p[n - 1])) << 16;
    }
    h = (h ^ w) * 0xc4ceb9fe1a85ec53ull;
  }
  // OIDs differ mostly in their last digits: spread them over every bit.
  h ^= h >> 29;
  h *= 0xbf58476d1ce4e5b9ull;
  h ^= h >> 32;
  return static_cast<uint32_t>(h);
}

const char *TOIDIndex::OIDText(pugi::xml_node node) {
  // The OID usually comes first; a name is compared without a call per byte.
  for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute())
    if (IsOIDName(a.name())) return a.value();
  return "";
}

void TOIDIndex::Clear() {
  FControl.reset();
  FRefs.reset();
  FCapacity = 0;
  FUsed = 0;
  FFilled = 0;
  FHasBase = false;
  FFar.clear();
  FFar.shrink_to_fit();
  FByNumber.reset();
  FNumbers = 0;
  FLowNumber = 0;
  FNumbered = 0;
  FFarNumbered.clear();
  FFarNumbered.shrink_to_fit();
}

uint32_t TOIDIndex::Encode(pugi::xml_node_struct *node, std::vector<pugi::xml_node_struct *> &far) {
  auto p = reinterpret_cast<uintptr_t>(node);
  if (!FHasBase) {
    FBase = p > HalfReach ? p - HalfReach : 0;
    FHasBase = true;
  }
  if (p >= FBase && (p & 7) == 0 && ((p - FBase) >> 3) < FarBit) return static_cast<uint32_t>((p - FBase) >> 3);
  // Far references stop short of Vacant.
  if (far.size() >= (FarBit - 1)) throw std::length_error("Too many elements for the OID index");
  far.push_back(node);
  return FarBit | static_cast<uint32_t>(far.size() - 1);
}

pugi::xml_node_struct *TOIDIndex::Decode(uint32_t ref, const std::vector<pugi::xml_node_struct *> &far) const {
  if (ref & FarBit) return far[ref & ~FarBit];
  return reinterpret_cast<pugi::xml_node_struct *>(FBase + (uintptr_t(ref) << 3));
}

uint32_t *TOIDIndex::NumberSlot(std::string_view oid) const {
  if (!FNumbers) return nullptr;
  int k;
  if (!TrailingNumber(oid.data(), oid.size(), k) || k < FLowNumber) return nullptr;
  const size_t i = static_cast<size_t>(static_cast<long long>(k) - FLowNumber);
  return i < FNumbers ? &FByNumber[i] : nullptr;
}

size_t TOIDIndex::Slot(std::string_view oid, uint32_t hash) const {
  if (!FCapacity) return npos;
  const uint8_t tag = Tag(hash);
  for (size_t i = Home(hash);; i = Next(i)) {
    uint8_t c = FControl[i];
    if (c == Empty) return npos;
    if (c == tag && OIDOf(Decode(FRefs[i])) == oid) return i;
  }
}

void TOIDIndex::Place(pugi::xml_node_struct *node, uint32_t hash) {
  size_t i = Home(hash);
  while (FControl[i] != Empty) i = Next(i);
  FControl[i] = Tag(hash);
  FRefs[i] = Encode(node);
}

void TOIDIndex::Rehash(size_t capacity) {
  std::vector<pugi::xml_node_struct *> nodes;
  nodes.reserve(FUsed);
  for (size_t i = 0; i < FCapacity; ++i)
    if (FControl[i] & Used) nodes.push_back(Decode(FRefs[i]));
  FControl = std::make_unique<uint8_t[]>(capacity); // zeroed: all empty
  FRefs = std::make_unique_for_overwrite<uint32_t[]>(capacity);
  FCapacity = capacity;
  FFar.clear();
  FUsed = 0;
  for (pugi::xml_node_struct *n : nodes) {
    std::string_view oid = OIDOf(n);
    // An element whose OID went since it was entered is dropped here.
    if (oid.empty()) continue;
    Place(n, Hash(oid));
    ++FUsed;
  }
  FFilled = FUsed;
}

void TOIDIndex::Reserve(size_t count) {
  // Four fifths full at most after reserving; growth starts at seven eighths.
  size_t capacity = count + count / 4 + 16;
  if (capacity > FCapacity) Rehash(capacity);
}

void TOIDIndex::Insert(pugi::xml_node node, bool replace) {
  std::string_view oid = OIDText(node);
  if (!oid.empty()) Insert(node, oid, replace);
}

void TOIDIndex::Insert(pugi::xml_node node, std::string_view oid, bool replace) {
  pugi::xml_node_struct *p = node.internal_object();
  if (!p) return;
  // An OID is entered in one place only: by its number when its slot holds
  // it or is vacant and the table does not hold it, else in the table.
  uint32_t *slot = NumberSlot(oid);
  if (slot && *slot != Vacant && OIDOf(Decode(*slot, FFarNumbered)) == oid) {
    if (replace) *slot = Encode(p, FFarNumbered);
    return;
  }
  const uint32_t hash = Hash(oid);
  if (slot && *slot == Vacant && Slot(oid, hash) == npos) {
    *slot = Encode(p, FFarNumbered);
    ++FNumbered;
    return;
  }
  InsertHashed(p, oid, hash, replace);
}

void TOIDIndex::InsertFoundHashed(const std::vector<TFound> &found) {
  const size_t count = found.size();
  if (count == 0) return;
  std::vector<uint32_t> hashes(count);
  for (size_t k = 0; k < count; ++k) hashes[k] = Hash(found[k].Oid());
  // Room for all at once, so nothing grows or moves while they go in.
  Rehash(count + count / 4 + 16);
  // While the table fills, a slot refers to its entry in found: texts are
  // compared as the walk found them, without asking the elements again.
  constexpr size_t Ahead = 16;
  for (size_t k = 0; k < count; ++k) {
    if (k + Ahead < count) {
      const size_t h = Home(hashes[k + Ahead]);
      __builtin_prefetch(&FControl[h]);
      __builtin_prefetch(&FRefs[h]);
    }
    const uint8_t tag = Tag(hashes[k]);
    size_t i = Home(hashes[k]);
    bool taken = false;
    for (; FControl[i] != Empty; i = Next(i)) {
      // Seven bits of hash agree: compare the texts.
      if (FControl[i] == tag && found[FRefs[i]].Oid() == found[k].Oid()) {
        taken = true;
        break;
      }
    }
    if (taken) continue;
    FControl[i] = tag;
    FRefs[i] = static_cast<uint32_t>(k);
    ++FUsed;
    ++FFilled;
  }
  for (size_t i = 0; i < FCapacity; ++i)
    if (FControl[i] & Used) FRefs[i] = Encode(found[FRefs[i]].Node);
  // Many of them shared OIDs: the room they took is given back.
  const size_t fit = FUsed + FUsed / 4 + 16;
  if (FCapacity > 2 * fit) Rehash(fit);
}

void TOIDIndex::EnterFound(std::vector<TFound> &found) {
  // Entries refer to found by position while they go in.
  if (found.size() >= Vacant) throw std::length_error("Too many elements for the OID index");
  long long low = std::numeric_limits<long long>::max(), high = -1;
  size_t numbered = 0;
  for (const TFound &f : found) {
    if (f.Number < 0) continue;
    ++numbered;
    low = std::min<long long>(low, f.Number);
    high = std::max<long long>(high, f.Number);
  }
  // By number only when the array costs no more than the table would.
  const bool dense = numbered > 0 && high - low + 1 <= static_cast<long long>(numbered + numbered / 2 + 16);
  if (!dense) {
    InsertFoundHashed(found);
    return;
  }
  FNumbers = static_cast<size_t>(high - low + 1);
  FLowNumber = static_cast<int>(low);
  FByNumber = std::make_unique_for_overwrite<uint32_t[]>(FNumbers);
  std::fill_n(FByNumber.get(), FNumbers, Vacant);
  // Each number's first OID takes its slot, in document order; the first of
  // two with one OID keeps the entry. The others go to the table: an OID is
  // there only when its number's slot holds another one, so no OID is in both.
  constexpr int32_t ToTable = -2;
  constexpr size_t Ahead = 16;
  bool anyForTable = false;
  for (size_t k = 0; k < found.size(); ++k) {
    // A text compared when its number's slot is taken: fetched ahead.
    if (k + Ahead < found.size()) __builtin_prefetch(found[k + Ahead].Text);
    TFound &f = found[k];
    if (f.Number >= 0) {
      uint32_t &slot = FByNumber[static_cast<size_t>(f.Number - FLowNumber)];
      if (slot == Vacant) {
        slot = static_cast<uint32_t>(k);
        ++FNumbered;
        continue;
      }
      if (found[slot].Oid() == f.Oid()) {
        f.Number = ToTable - 1; // a second of one OID: dropped
        continue;
      }
    }
    f.Number = ToTable;
    anyForTable = true;
  }
  for (size_t i = 0; i < FNumbers; ++i)
    if (FByNumber[i] != Vacant) FByNumber[i] = Encode(found[FByNumber[i]].Node, FFarNumbered);
  if (!anyForTable) return;
  size_t rest = 0;
  for (const TFound &f : found)
    if (f.Number == ToTable) found[rest++] = f;
  found.resize(rest);
  InsertFoundHashed(found);
}

bool TOIDIndex::TrailingNumber(const char *oid, size_t size, int &number) {
  size_t start = size;
  while (start > 0 && oid[start - 1] >= '0' && oid[start - 1] <= '9') --start;
  if (start == size) return false;
  long long v = 0;
  for (size_t i = start; i < size; ++i) {
    v = v * 10 + (oid[i] - '0');
    if (v > std::numeric_limits<int>::max()) return false;
  }
  number = static_cast<int>(v);
  return true;
}

TOIDIndex::TBuildResult TOIDIndex::Build(pugi::xml_node root) {
  Clear();
  if (!root) return {};
  // Collects the elements that bear an OID, in document order, with the
  // length and trailing number of each OID. The library walks the tree itself
  // and calls back once per node, which costs less than asking it for every
  // link from here.
  struct TCollector : pugi::xml_tree_walker {
    std::vector<TFound> Found;
    TBuildResult Result;

    bool for_each(pugi::xml_node &node) override {
      Take(node);
      return true;
    }

    void Take(pugi::xml_node node) {
      const char *oid = OIDText(node);
      if (!*oid) return;
      // Length and trailing number in one pass: OIDs are short.
      const char *c = oid;
      long long number = -1;
      for (; *c; ++c) {
        const unsigned digit = static_cast<unsigned char>(*c) - unsigned('0');
        if (digit > 9)
          number = -1;
        else if (number < 0)
          number = digit;
        else if (number <= std::numeric_limits<int>::max())
          number = number * 10 + digit;
      }
      const size_t size = static_cast<size_t>(c - oid);
      int k = -1;
      if (number >= 0 && number <= std::numeric_limits<int>::max()) {
        k = static_cast<int>(number);
        Result.AnyNumber = true;
        Result.Largest = std::max(Result.Largest, k);
      }
      Found.push_back({node.internal_object(), oid, size < UINT32_MAX ? static_cast<uint32_t>(size) : UINT32_MAX, k});
    }
  } collector;
  collector.Found.reserve(4096);
  // The walker reports the nodes below root, not root itself.
  collector.Take(root);
  root.traverse(collector);
  EnterFound(collector.Found);
  return collector.Result;
}

void TOIDIndex::InsertHashed(pugi::xml_node_struct *p, std::string_view oid, uint32_t hash, bool replace) {
  // Never full, so probing always ends at an empty slot.
  if ((FFilled + 1) * 8 > FCapacity * 7) Rehash(FUsed + FUsed / 2 + 16);
  const uint8_t tag = Tag(hash);
  size_t free = npos;
  size_t i = Home(hash);
  for (;; i = Next(i)) {
    uint8_t c = FControl[i];
    if (c == Empty) break;
    if (c == Erased) {
      if (free == npos) free = i;
    } else if (c == tag && OIDOf(Decode(FRefs[i])) == oid) {
      if (replace) FRefs[i] = Encode(p);
      return;
    }
  }
  if (free == npos) {
    free = i;
    ++FFilled;
  }
  FControl[free] = tag;
  FRefs[free] = Encode(p);
  ++FUsed;
}

pugi::xml_node TOIDIndex::Find(std::string_view oid) const {
  if (const uint32_t *slot = NumberSlot(oid); slot && *slot != Vacant) {
    pugi::xml_node_struct *n = Decode(*slot, FFarNumbered);
    if (OIDOf(n) == oid) return pugi::xml_node(n);
  }
  size_t i = Slot(oid, Hash(oid));
  return i == npos ? pugi::xml_node() : pugi::xml_node(Decode(FRefs[i]));
}

void TOIDIndex::Erase(std::string_view oid) {
  if (uint32_t *slot = NumberSlot(oid); slot && *slot != Vacant && OIDOf(Decode(*slot, FFarNumbered)) == oid) {
    *slot = Vacant;
    --FNumbered;
    return;
  }
  size_t i = Slot(oid, Hash(oid));
  if (i == npos) return;
  FControl[i] = Erased;
  --FUsed;
}
