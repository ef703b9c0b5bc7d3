// gmsh MSH 4.1 and 2.2, ASCII and binary, into the compact mesh.
#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <numeric>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "formats/FormatModules.h"
#include "formats/msh/MshTypes.h"
#include "input/BinaryCursor.h"
#include "input/MeshText.h"
#include "input/RecordChunks.h"
#include "input/Tokenizer.h"
#include "meshprobe/CellKinds.h"
#include "meshprobe/Exceptions.h"
#include "meshprobe/ShownText.h"
#include "parallel/FreshPages.h"
#include "parallel/Parallel.h"

namespace meshprobe {
namespace {

using msh::ElementType;

std::string quoted(std::string_view word) {
  return quotedToken(word);
}

constexpr long long kMaxNodes = std::numeric_limits<std::int32_t>::max() - 1;

// Thrown where the bytes of a stream that have arrived so far end before what a section needs:
// the rest may still come, so this is no error of the file.
struct ArrivedBytesEnd {};

// Whether `count` records of `recordBytes` bytes could fit in a file at all: the bound of a
// stream's counts, whose bytes that can follow are not known yet.
bool fitsAnyFile(long long count, long long recordBytes) {
  return recordBytes <= 0 || count <= std::numeric_limits<long long>::max() / recordBytes;
}

// Records of a binary block that one chunk of a parallel loop decodes; any count of records gives
// the same chunks whatever the thread count.
constexpr std::size_t kRecordsPerChunk = std::size_t{1} << 15;

// Whether the blocks of a section are few enough for the parallel paths to keep a layout of each:
// files hold far fewer blocks than records, and one of many tiny blocks is read record by record
// rather than given a table of layouts several times its size.
bool fewBlocks(unsigned long long blocks, unsigned long long records) {
  return blocks <= records / 4 + 1024;
}

// Fixed-size values at offsets into the bytes of a binary part, in the file's byte order: for a
// pass that finds a section's layout before it reads the records, and for the chunks that then
// read them side by side. The caller checks with fits() that the values are there.
class BinaryWords {
 public:
  BinaryWords(std::string_view bytes, bool swapBytes, int sizeBytes)
      : bytes_(bytes), swapBytes_(swapBytes), sizeBytes_(sizeBytes) {}

  // Whether `count` records of `recordBytes` bytes stand at `offset`.
  bool fits(std::size_t offset, std::uint64_t count, std::uint64_t recordBytes) const {
    return offset <= bytes_.size() &&
           (recordBytes == 0 || count <= (bytes_.size() - offset) / recordBytes);
  }
  std::size_t sizeBytes() const { return static_cast<std::size_t>(sizeBytes_); }
  std::string_view bytes() const { return bytes_; }
  // The same values from `offset` on.
  BinaryWords from(std::size_t offset) const {
    return BinaryWords(bytes_.substr(std::min(offset, bytes_.size())), swapBytes_, sizeBytes_);
  }
  // An unsigned number of the format (4.1's size_t, of 8 or 4 bytes).
  std::uint64_t size(std::size_t offset) const {
    return sizeBytes_ == 8 ? load<std::uint64_t>(offset) : load<std::uint32_t>(offset);
  }
  std::int32_t integer(std::size_t offset) const { return load<std::int32_t>(offset); }
  double real(std::size_t offset) const { return load<double>(offset); }

 private:
  template <typename T>
  T load(std::size_t offset) const {
    T value;
    std::memcpy(&value, bytes_.data() + offset, sizeof value);
    return swapBytes_ ? BinaryCursor::swapped(value) : value;
  }

  std::string_view bytes_;
  bool swapBytes_;
  int sizeBytes_;
};

// The values of an ASCII part: numbers separated by white space, read by the tokenizer.
class TextSource {
 public:
  // `open`: the text is what a stream has delivered so far, not yet all of the file.
  TextSource(MeshTokenizer& in, bool open) : in_(in), open_(open) {}

  // An unsigned number of the format (a count or a tag).
  long long size(const Expected& expected) {
    const long long value = in_.readLongLong(expected);
    if (value < 0) fail(lastOffset(), expected.describe(), std::to_string(value));
    return value;
  }
  int integer(const Expected& expected) { return in_.readInt(expected); }
  // `count` unsigned numbers in a row, the last one's offset kept for an error about it.
  void sizes(long long* values, int count, const Expected& expected) {
    for (int k = 0; k < count; ++k) values[k] = size(expected);
  }
  double real(const Expected& expected) { return in_.readDouble(expected); }

  // Whether `count` records of the given numbers of each kind could fit in the rest of the file.
  bool holds(long long count, long long sizes, long long integers, long long reals) const {
    if (open_) return fitsAnyFile(count, sizes + integers + reals);
    return count <= 0 ||
           static_cast<long long>(in_.recordsThatFit(count, sizes + integers + reals)) == count;
  }
  std::size_t lastOffset() const { return in_.lastTokenOffset(); }
  [[noreturn]] void fail(std::size_t offset, const std::string& expected,
                         const std::string& found) const {
    in_.failAt(offset, expected, found);
  }
  std::size_t position() const { return in_.position(); }
  // The step between records of `sizes` numbers, and where record `k` of a run that starts at
  // `start` (the position in front of its first record) stands: records are counted in tokens.
  static std::size_t stride(std::size_t sizes) { return sizes; }
  std::size_t recordOffset(std::size_t start, std::size_t k, std::size_t stride) const {
    const TextChunks& chunks = in_.chunks();
    return chunks.offsetOfToken(chunks.tokensBefore(start) + k * stride);
  }
  void finish() {}
  MeshTokenizer& tokenizer() const { return in_; }

  // `count` records of `width` numbers, readRecord(source, k) for each: a large part in
  // parallel, chunk by chunk of the text (input/RecordChunks.h).
  // The records of a stream's text are read one after another, so that one cut short at the
  // end of what has arrived is told by where the tokenizer stands.
  template <typename ReadRecord>
  void records(long long count, long long width, ReadRecord&& readRecord) {
    if (open_) {
      for (long long k = 0; k < count; ++k) readRecord(*this, k);
      return;
    }
    readRecordChunks(
        in_, count, width,
        [&readRecord](MeshTokenizer& part, long long k) {
          TextSource source(part, false);
          readRecord(source, k);
        },
        [](long long) {});
  }
  // Of `count` records of the given numbers, as many as the rest of the text could hold.
  long long recordsThatFit(long long count, long long sizes, long long integers,
                           long long reals) const {
    return count <= 0 ? count
                      : static_cast<long long>(in_.recordsThatFit(count, sizes + integers + reals));
  }

 private:
  MeshTokenizer& in_;
  bool open_;
};

// The values of a binary part, starting right behind the line end of the text before it;
// `sizeBytes` is the width of the format's unsigned numbers (4.1's size_t).
class BinarySource {
 public:
  // `open`: the bytes are what a stream has delivered so far, not yet all of the file.
  BinarySource(MeshTokenizer& in, std::size_t begin, bool swapBytes, int sizeBytes, bool open)
      : in_(in),
        cursor_(in.fileName(), in.text(), begin, swapBytes),
        sizeBytes_(sizeBytes),
        open_(open) {}

  long long size(const Expected& expected) {
    awaitBytes(static_cast<std::size_t>(sizeBytes_));
    const std::uint64_t value = sizeBytes_ == 8 ? cursor_.read<std::uint64_t>(expected)
                                                : cursor_.read<std::uint32_t>(expected);
    if (value > static_cast<std::uint64_t>(std::numeric_limits<long long>::max()))
      fail(lastOffset(), expected.describe(), std::to_string(value));
    return static_cast<long long>(value);
  }
  int integer(const Expected& expected) {
    awaitBytes(4);
    return cursor_.read<std::int32_t>(expected);
  }
  // One check of the room for all `count` numbers, then each without one: a record's worth.
  void sizes(long long* values, int count, const Expected& expected) {
    const std::size_t bytes =
        static_cast<std::size_t>(count) * static_cast<std::size_t>(sizeBytes_);
    awaitBytes(bytes);
    const char* const data = cursor_.take(bytes, expected);
    for (int k = 0; k < count; ++k) {
      std::uint64_t value = 0;
      if (sizeBytes_ == 8) {
        std::memcpy(&value, data + 8 * k, 8);
        if (cursor_.swapsBytes()) value = BinaryCursor::swapped(value);
      } else {
        std::uint32_t narrow = 0;
        std::memcpy(&narrow, data + 4 * k, 4);
        value = cursor_.swapsBytes() ? BinaryCursor::swapped(narrow) : narrow;
      }
      if (value > static_cast<std::uint64_t>(std::numeric_limits<long long>::max()))
        fail(lastOffset(), expected.describe(), std::to_string(value));
      values[k] = static_cast<long long>(value);
    }
  }
  double real(const Expected& expected) {
    awaitBytes(8);
    return cursor_.read<double>(expected);
  }
  // The next `count` ints, left in the file's bytes: `intAt` reads them.
  const char* integers(std::size_t count, const Expected& expected) {
    awaitBytes(count * 4);
    return cursor_.take(count * 4, expected);
  }
  std::int32_t intAt(const char* integers, std::size_t k) const {
    std::int32_t value = 0;
    std::memcpy(&value, integers + 4 * k, 4);
    return cursor_.swapsBytes() ? BinaryCursor::swapped(value) : value;
  }

  bool holds(long long count, long long sizes, long long integers, long long reals) const {
    const long long recordBytes = sizes * sizeBytes_ + integers * 4 + reals * 8;
    if (open_) return fitsAnyFile(count, recordBytes);
    return count <= 0 || cursor_.holds(static_cast<unsigned long long>(count),
                                       static_cast<unsigned long long>(recordBytes));
  }
  std::size_t lastOffset() const { return cursor_.lastOffset(); }
  [[noreturn]] void fail(std::size_t offset, const std::string& expected,
                         const std::string& found) const {
    cursor_.fail(offset, expected, found);
  }
  std::size_t position() const { return cursor_.position(); }
  // The step between records of `sizes` numbers, and where record `k` of a run that starts at
  // `start` stands: records are counted in bytes.
  std::size_t stride(std::size_t sizes) const {
    return sizes * static_cast<std::size_t>(sizeBytes_);
  }
  static std::size_t recordOffset(std::size_t start, std::size_t k, std::size_t stride) {
    return start + k * stride;
  }
  // The bytes from the position on, for a pass that looks ahead, and a jump past those it read.
  BinaryWords rest() const {
    return BinaryWords(in_.text().substr(cursor_.position()), cursor_.swapsBytes(), sizeBytes_);
  }
  void skip(std::size_t bytes) { cursor_.take(bytes, {"binary data"}); }
  template <typename ReadRecord>
  void records(long long count, long long, ReadRecord&& readRecord) {
    for (long long k = 0; k < count; ++k) readRecord(*this, k);
  }
  // Of `count` records of the given numbers, as many as the rest of the bytes hold.
  long long recordsThatFit(long long count, long long sizes, long long integers,
                           long long reals) const {
    const long long recordBytes = sizes * sizeBytes_ + integers * 4 + reals * 8;
    const auto left = static_cast<long long>(in_.text().size() - cursor_.position());
    return count <= 0 || recordBytes <= 0 ? count : std::min(count, left / recordBytes);
  }
  // Hands the position behind the binary part back to the tokenizer, for the section's end.
  void finish() { in_.seek(cursor_.position()); }

 private:
  // Bytes of a stream that have not arrived yet may still come.
  void awaitBytes(std::size_t bytes) const {
    if (open_ && !cursor_.holds(1, bytes)) throw ArrivedBytesEnd();
  }

  MeshTokenizer& in_;
  BinaryCursor cursor_;
  int sizeBytes_;
  bool open_;
};

// The places of a table whose records go straight to them by their tags, where the tags make
// one range without a gap: tag t goes to place t - lowest, and each place is claimed once, so
// that a tag listed twice, or one outside the range, is found. Claims may come from several
// threads at once.
class TagPlaces {
 public:
  // `lowest` is 0 or more.
  TagPlaces(long long lowest, std::size_t count)
      : lowest_(lowest),
        count_(count),
        claimed_(std::make_unique<std::atomic<std::uint64_t>[]>(count / 64 + 1)) {}

  // The place of `tag`, now claimed; nothing for a tag outside the range or one claimed before.
  std::optional<std::size_t> claim(long long tag) const { return claimRun(tag, 1); }
  // The places of `count` tags from `tag` on, now claimed, by the first; nothing where one of
  // them is outside the range or was claimed before. One atomic operation claims up to 64.
  std::optional<std::size_t> claimRun(long long tag, std::size_t count) const {
    if (tag < lowest_ || static_cast<unsigned long long>(tag - lowest_) >= count_ ||
        count > count_ - static_cast<std::size_t>(tag - lowest_))
      return std::nullopt;
    const auto first = static_cast<std::size_t>(tag - lowest_);
    for (std::size_t place = first; place < first + count;) {
      const std::size_t bit = place % 64;
      const std::size_t bits = std::min<std::size_t>(64 - bit, first + count - place);
      const std::uint64_t mask = (bits == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << bits) - 1)
                                 << bit;
      if ((claimed_[place / 64].fetch_or(mask, std::memory_order_relaxed) & mask) != 0)
        return std::nullopt;
      place += bits;
    }
    return first;
  }

 private:
  long long lowest_;
  std::size_t count_;
  std::unique_ptr<std::atomic<std::uint64_t>[]> claimed_;
};

// The first and the last of a run of tags, the largest, and whether they ascend; the runs of
// chunks combine in chunk order.
struct TagSpan {
  bool empty = true;
  std::uint64_t first = 0;
  std::uint64_t last = 0;
  std::uint64_t largest = 0;
  bool ascending = true;

  void add(std::uint64_t tag) {
    if (!empty && tag <= last) ascending = false;
    if (empty) first = tag;
    empty = false;
    last = tag;
    largest = std::max(largest, tag);
  }
  static TagSpan combine(TagSpan a, const TagSpan& b) {
    if (a.empty) return b;
    if (b.empty) return a;
    a.ascending = a.ascending && b.ascending && a.last < b.first;
    a.last = b.last;
    a.largest = std::max(a.largest, b.largest);
    return a;
  }
};

// Node tags as the file lists them (node id k is the k-th), and their translation to ids.
class NodeTagIndex {
 public:
  // The tags of a block that are first, first + 1, ... in file order, as gmsh and our writer give
  // them: the translation of such blocks needs no list of their tags.
  struct TagRange {
    long long first;
    std::size_t count;
    std::size_t position;  // in the list of all tags, of the first
  };

  void reserve(std::size_t count) { tags_.reserve(count); }
  // Room for `count` more tags, set in any order; gives the position of the first.
  std::size_t grow(std::size_t count) {
    parallel::growWithPreparedRoom(tags_, count);
    return tags_.size() - count;
  }
  void set(std::size_t position, long long tag) { tags_[position] = tag; }
  std::size_t size() const { return ranges_.empty() ? tags_.size() : rangedCount_; }
  // `count` more tags, set through the pointer (by chunks in parallel); resize() takes them back.
  long long* extend(std::size_t count) {
    const std::size_t first = tags_.size();
    parallel::growWithPreparedRoom(tags_, count);
    return tags_.data() + first;
  }
  void resize(std::size_t count) { tags_.resize(count); }
  // The tags of every node as ranges, which the caller has checked, when no two ranges share a
  // tag; false, taking none, when two do: the list of the tags then finds the repeat.
  bool takeRanges(std::vector<TagRange> ranges) {
    std::sort(ranges.begin(), ranges.end(),
              [](const TagRange& a, const TagRange& b) { return a.first < b.first; });
    std::vector<TagRange> merged;
    for (const TagRange& range : ranges) {
      if (range.count == 0) continue;
      if (merged.empty()) {
        merged.push_back(range);
        continue;
      }
      TagRange& last = merged.back();
      if (range.first - last.first < static_cast<long long>(last.count)) return false;
      // Blocks that go on where the one before ended, in tags and in places, make one range.
      if (range.first - last.first == static_cast<long long>(last.count) &&
          range.position == last.position + last.count) {
        last.count += range.count;
        continue;
      }
      merged.push_back(range);
    }
    rangedCount_ = 0;
    for (const TagRange& range : merged) rangedCount_ += range.count;
    ranges_ = std::move(merged);
    return true;
  }

  // A tag listed twice, and the position in the list of its later listing.
  struct Repeated {
    long long tag;
    std::size_t position;
  };

  // Builds the translation; gives a tag that is listed twice, if there is one. The list itself
  // is then let go: the elements need only the translation.
  std::optional<Repeated> build() {
    if (!ranges_.empty()) return std::nullopt;
    const long long maxTag = parallel::reduceChunks(
        tags_.size(), kRecordsPerChunk, 0LL,
        [this](std::size_t begin, std::size_t end, std::size_t) {
          return *std::max_element(tags_.begin() + static_cast<std::ptrdiff_t>(begin),
                                   tags_.begin() + static_cast<std::ptrdiff_t>(end));
        },
        [](long long a, long long b) { return std::max(a, b); });
    // Tags of gmsh's meshes are dense, 1 to N, and get a direct table; a few sparse ones too.
    dense_ = maxTag <= 2 * static_cast<long long>(tags_.size()) + 1024;
    const std::optional<Repeated> repeated = dense_ ? buildDense(maxTag) : buildSorted();
    std::vector<long long>().swap(tags_);
    return repeated;
  }

  // The node id of `tag`, or 0 when no node has it.
  std::int32_t idOf(long long tag) const {
    if (!ranges_.empty()) return rangedIdOf(tag);
    if (dense_) {
      return tag >= 0 && tag < static_cast<long long>(direct_.size())
                 ? direct_[static_cast<std::size_t>(tag)].load(std::memory_order_relaxed)
                 : 0;
    }
    const auto found =
        std::lower_bound(sorted_.begin(), sorted_.end(), std::make_pair(tag, std::int32_t{0}));
    return found != sorted_.end() && found->first == tag ? found->second : 0;
  }

  // idOf() as a value for a loop over many tags, which works out the one range of gmsh's files
  // and ours in place rather than through the index.
  class Translation {
   public:
    explicit Translation(const NodeTagIndex& index)
        : index_(&index), single_(index.ranges_.size() == 1) {
      if (single_) range_ = index.ranges_.front();
    }
    std::int32_t operator()(long long tag) const {
      if (!single_) return index_->idOf(tag);
      // A tag below the range wraps around to beyond it.
      const unsigned long long offset =
          static_cast<unsigned long long>(tag) - static_cast<unsigned long long>(range_.first);
      return offset < range_.count ? static_cast<std::int32_t>(range_.position + offset + 1) : 0;
    }

   private:
    const NodeTagIndex* index_;
    bool single_;
    TagRange range_{0, 0, 0};
  };
  Translation translation() const { return Translation(*this); }

 private:
  std::int32_t rangedIdOf(long long tag) const {
    const TagRange* range = &ranges_.front();
    if (ranges_.size() > 1) {
      const auto behind = std::upper_bound(
          ranges_.begin(), ranges_.end(), tag,
          [](long long value, const TagRange& candidate) { return value < candidate.first; });
      if (behind == ranges_.begin()) return 0;
      range = &*std::prev(behind);
    }
    if (tag < range->first || tag - range->first >= static_cast<long long>(range->count)) return 0;
    return static_cast<std::int32_t>(range->position +
                                     static_cast<std::size_t>(tag - range->first) + 1);
  }

  // Every tag's slot gets the id of its first listing, by chunks side by side; a listing whose
  // slot names another id is a repeat, and the first of them in the list is the one reported.
  std::optional<Repeated> buildDense(long long maxTag) {
    direct_ = std::vector<std::atomic<std::int32_t>>(static_cast<std::size_t>(maxTag) + 1);
    parallel::forEachChunk(
        tags_.size(), kRecordsPerChunk, [this](std::size_t begin, std::size_t end, std::size_t) {
          for (std::size_t i = begin; i < end; ++i) {
            std::atomic<std::int32_t>& slot = direct_[static_cast<std::size_t>(tags_[i])];
            const auto id = static_cast<std::int32_t>(i + 1);
            std::int32_t seen = slot.load(std::memory_order_relaxed);
            while ((seen == 0 || id < seen) &&
                   !slot.compare_exchange_weak(seen, id, std::memory_order_relaxed)) {
            }
          }
        });
    const std::size_t none = tags_.size();
    const std::size_t first = parallel::reduceChunks(
        tags_.size(), kRecordsPerChunk, none,
        [this, none](std::size_t begin, std::size_t end, std::size_t) {
          for (std::size_t i = begin; i < end; ++i) {
            const auto slot = static_cast<std::size_t>(tags_[i]);
            if (direct_[slot].load(std::memory_order_relaxed) != static_cast<std::int32_t>(i + 1))
              return i;
          }
          return none;
        },
        [](std::size_t a, std::size_t b) { return std::min(a, b); });
    if (first == none) return std::nullopt;
    return Repeated{tags_[first], first};
  }
  std::optional<Repeated> buildSorted() {
    sorted_.reserve(tags_.size());
    for (std::size_t i = 0; i < tags_.size(); ++i)
      sorted_.emplace_back(tags_[i], static_cast<std::int32_t>(i + 1));
    std::sort(sorted_.begin(), sorted_.end());
    for (std::size_t i = 1; i < sorted_.size(); ++i) {
      // Of one tag, the pair of the later listing (the larger id) sorts behind.
      if (sorted_[i].first == sorted_[i - 1].first)
        return Repeated{sorted_[i].first, static_cast<std::size_t>(sorted_[i].second) - 1};
    }
    return std::nullopt;
  }

  std::vector<long long> tags_;
  std::vector<TagRange> ranges_;  // sorted by first tag; none where the tags are listed
  std::size_t rangedCount_ = 0;
  bool dense_ = true;
  std::vector<std::atomic<std::int32_t>> direct_;
  std::vector<std::pair<long long, std::int32_t>> sorted_;
};

// The cells of one dimension in file order, with their element tags, until they are put in the
// order of their tags. Cells of one kind keep no offsets; kinds of different node counts do.
class CellCollector {
 public:
  explicit CellCollector(int dimension) : order_(dimension) {}

  // Called before the records of `type`, a kind of this dimension: a table holds linear or
  // quadratic cells, not both.
  template <typename Source>
  void begin(const Source& in, const CellKindInfo& kind, std::size_t typeOffset) {
    kind_ = &kind;
    if (const std::optional<std::string> expected = order_.refusal(kind))
      in.fail(typeOffset, *expected, std::string("a ") + kind.name);
    if (regions_.empty()) {
      width_ = kind.nodes;
    } else if (width_ != kind.nodes && offsets_.empty()) {
      offsets_.reserve(regions_.capacity() + 1);
      for (std::size_t r = 0; r <= regions_.size(); ++r)
        offsets_.push_back(static_cast<std::int64_t>(r) * width_);
    }
  }
  // Room for `records` more records, and at first for all `announced` records of the section:
  // reserved room that no record fills costs address space only, and a table that never moves
  // is faster than one that grows. Past that the room grows by doubling.
  void reserve(std::size_t records, std::size_t announced) {
    const std::size_t needed = regions_.size() + records;
    if (needed <= regions_.capacity()) return;
    const std::size_t room = std::max({needed, 2 * regions_.capacity(), announced});
    ids_.reserve(ids_.size() + (room - regions_.size()) * static_cast<std::size_t>(kind_->nodes));
    regions_.reserve(room);
    if (keepsTags_) tags_.reserve(room);
    if (!offsets_.empty()) offsets_.reserve(room + 1);
  }
  bool empty() const { return regions_.empty(); }
  // Room for all `count` records of an empty table, of `kind` only, as one block that set()
  // fills in any order; `inTagOrder` tells whether they go to their places in tag order, which
  // then need no tags kept for finish() to sort by.
  void extend(const CellKindInfo& kind, std::size_t count, bool inTagOrder) {
    kind_ = &kind;
    // The caller has checked that the table's kinds are of one order: this one's.
    order_.refusal(kind);
    width_ = kind.nodes;
    inTagOrder_ = inTagOrder;
    keepsTags_ = !inTagOrder;
    grow(count);
  }

  // Room for a block of `records` more records of the kind that begin() was given, each told
  // with set() in any order (from several threads at once), then endBlock(). Gives the first.
  std::size_t grow(std::size_t records) {
    const auto nodes = static_cast<std::size_t>(kind_->nodes);
    blockFirst_ = regions_.size();
    blockFirstId_ = ids_.size();
    const auto growIds = [&] { parallel::growWithPreparedRoom(ids_, records * nodes); };
    const auto growOthers = [&] {
      parallel::growWithPreparedRoom(regions_, records);
      if (keepsTags_) parallel::growWithPreparedRoom(tags_, records);
    };
    // Each growth writes its zeros on one thread: those of a large block's ids (some 100 MB for
    // 6 million tetrahedra) beside the others'.
    if (records >= kRecordsPerChunk) {
      parallel::runBeside(growOthers, growIds);
    } else {
      growIds();
      growOthers();
    }
    for (std::size_t r = 1; r <= records && !offsets_.empty(); ++r)
      offsets_.push_back(static_cast<std::int64_t>(blockFirstId_ + r * nodes));
    return blockFirst_;
  }
  // Record `record` of the block: `fileIds` in gmsh's order.
  void set(std::size_t record, long long tag, std::int32_t region, const std::int32_t* fileIds) {
    placeIds(fileIds, place(record, tag, region));
  }
  // Record `record` of the block, its tag and region told; gives where its ids go, node i of
  // gmsh's order to storeOrder()[i].
  std::int32_t* place(std::size_t record, long long tag, std::int32_t region) {
    regions_[record] = region;
    if (keepsTags_) tags_[record] = tag;
    return ids_.data() + blockFirstId_ +
           (record - blockFirst_) * static_cast<std::size_t>(kind_->nodes);
  }
  std::array<std::uint8_t, kMaxCellNodes> storeOrder() const {
    if (kind_->order != 1) return kind_->fromGmsh;
    std::array<std::uint8_t, kMaxCellNodes> same{};
    std::iota(same.begin(), same.end(), std::uint8_t{0});
    return same;
  }
  void endBlock() {
    for (std::size_t r = std::max<std::size_t>(blockFirst_, 1); r < tags_.size() && inTagOrder_;
         ++r)
      inTagOrder_ = tags_[r] > tags_[r - 1];
  }
  // One record behind the others, for the formats that give a record's kind with it (2.2).
  void add(long long tag, std::int32_t region, const std::int32_t* fileIds) {
    if (!tags_.empty() && tag <= tags_.back()) inTagOrder_ = false;
    const std::size_t first = ids_.size();
    ids_.resize(first + static_cast<std::size_t>(kind_->nodes));
    placeIds(fileIds, ids_.data() + first);
    if (!offsets_.empty()) offsets_.push_back(static_cast<std::int64_t>(ids_.size()));
    regions_.push_back(region);
    tags_.push_back(tag);
  }

  // The first record, in file order, whose tag an earlier record has: 4.1 lists every element
  // once. The order of the tags that this finds is kept for finish().
  std::optional<std::size_t> firstRepeatedTag() {
    if (inTagOrder_) return std::nullopt;
    std::optional<std::size_t> repeat;
    byTag_ = tagOrder(repeat);
    return repeat;
  }
  long long tagOf(std::size_t record) const { return tags_[record]; }

  // Moves the records into `table` and `regions` by ascending element tag; of records that share
  // a tag (gmsh 2.2 repeats an element once per physical group) the first is kept.
  void finish(IdTable& table, std::vector<std::int32_t>& regions, int defaultWidth) {
    if (inTagOrder_) {
      store(table, std::move(ids_), std::move(offsets_), defaultWidth);
      regions = std::move(regions_);
      return;
    }
    std::optional<std::size_t> repeat;
    const std::vector<std::size_t> order = byTag_ ? std::move(*byTag_) : tagOrder(repeat);
    std::vector<std::int32_t> ids;
    ids.reserve(ids_.size());
    std::vector<std::int64_t> offsets;
    if (!offsets_.empty()) offsets.reserve(order.size() + 1);
    if (!offsets_.empty()) offsets.push_back(0);
    regions.resize(order.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
      const std::size_t record = order[i];
      const std::size_t first = offsets_.empty() ? record * static_cast<std::size_t>(width_)
                                                 : static_cast<std::size_t>(offsets_[record]);
      const std::size_t last = offsets_.empty() ? first + static_cast<std::size_t>(width_)
                                                : static_cast<std::size_t>(offsets_[record + 1]);
      ids.insert(ids.end(), ids_.begin() + static_cast<std::ptrdiff_t>(first),
                 ids_.begin() + static_cast<std::ptrdiff_t>(last));
      if (!offsets_.empty()) offsets.push_back(static_cast<std::int64_t>(ids.size()));
      regions[i] = regions_[record];
    }
    store(table, std::move(ids), std::move(offsets), defaultWidth);
  }

 private:
  // A record's ids in the store's order: linear cells have gmsh's order, their corners'.
  void placeIds(const std::int32_t* fileIds, std::int32_t* ids) const {
    const auto nodes = static_cast<std::size_t>(kind_->nodes);
    if (kind_->order == 1) {
      std::copy(fileIds, fileIds + nodes, ids);
      return;
    }
    for (std::size_t i = 0; i < nodes; ++i) ids[kind_->fromGmsh[i]] = fileIds[i];
  }

  void store(IdTable& table, std::vector<std::int32_t> ids, std::vector<std::int64_t> offsets,
             int defaultWidth) const {
    if (!offsets.empty()) {
      table.assignRagged(std::move(offsets), std::move(ids));
      return;
    }
    table = IdTable(width_ == 0 ? defaultWidth : width_);
    const std::size_t records = width_ == 0 ? 0 : ids.size() / static_cast<std::size_t>(width_);
    table.mutableIds() = std::move(ids);
    table.setRecords(records);
  }

  // The records to keep, by ascending tag, the first of each tag; `repeat` gets the first record,
  // in file order, of a tag that an earlier one has. Tags as gmsh (and our writer) give them run
  // from 1 to the number of elements, in blocks by entity: they get one slot each in a table as
  // long as their range; only sparse tags are sorted.
  std::vector<std::size_t> tagOrder(std::optional<std::size_t>& repeat) const {
    const auto [low, high] = std::minmax_element(tags_.begin(), tags_.end());
    const auto span = static_cast<unsigned long long>(*high - *low);
    std::vector<std::size_t> order;
    order.reserve(tags_.size());
    if (span <= 2 * tags_.size() + 1024) {
      constexpr std::size_t kEmpty = static_cast<std::size_t>(-1);
      std::vector<std::size_t> slots(span + 1, kEmpty);
      for (std::size_t record = 0; record < tags_.size(); ++record) {
        std::size_t& slot = slots[static_cast<std::size_t>(tags_[record] - *low)];
        if (slot == kEmpty)
          slot = record;
        else if (!repeat)
          repeat = record;
      }
      for (const std::size_t record : slots) {
        if (record != kEmpty) order.push_back(record);
      }
      return order;
    }
    std::vector<std::size_t> sorted(tags_.size());
    std::iota(sorted.begin(), sorted.end(), std::size_t{0});
    std::stable_sort(sorted.begin(), sorted.end(),
                     [this](std::size_t a, std::size_t b) { return tags_[a] < tags_[b]; });
    for (std::size_t i = 0; i < sorted.size(); ++i) {
      if (i == 0 || tags_[sorted[i]] != tags_[sorted[i - 1]])
        order.push_back(sorted[i]);
      else
        repeat = std::min(repeat.value_or(sorted[i]), sorted[i]);
    }
    return order;
  }

  const CellKindInfo* kind_ = nullptr;
  OneOrderPerTable order_;
  int width_ = 0;
  bool inTagOrder_ = true;
  bool keepsTags_ = true;  // false for records that go straight to their places
  std::size_t blockFirst_ = 0;
  std::size_t blockFirstId_ = 0;
  std::vector<std::int32_t> ids_;
  std::vector<std::int64_t> offsets_;  // only once the cells differ in node count
  std::vector<std::int32_t> regions_;
  std::vector<long long> tags_;
  std::optional<std::vector<std::size_t>> byTag_;  // the order found by firstRepeatedTag()
};

enum class Version { V22, V41 };

// The group of a physical tag: gmsh gives a group's entities that it holds reversed the tag's
// negative (t14's -80 for group 80), which names the same group.
std::int32_t physicalGroupOf(std::int32_t tag) {
  return tag == std::numeric_limits<std::int32_t>::min() ? tag : (tag < 0 ? -tag : tag);
}

class MshReader {
 public:
  // `open`: the text is what a stream has delivered so far. Its sections are read as far as it
  // goes, to find an error as early as the bytes show it; counts are then bounded by what any
  // file could hold, and no table is reserved by them.
  explicit MshReader(MeshTokenizer& in, bool open = false) : in_(in), open_(open) {}

  Mesh read() {
    // The encoding is decided once, here: every section then reads its values from one kind of
    // source.
    if (readHeader())
      readSections<BinarySource>();
    else
      readSections<TextSource>();
    if (open_) return {};
    constexpr int kEmptyWidths[] = {1, 2, 3, 4};
    for (int dimension = 0; dimension <= 3; ++dimension) {
      collectors_[dimension].finish(mesh_.cells(dimension), mesh_.tags(dimension),
                                    kEmptyWidths[dimension]);
    }
    markSummits(mesh_);
    return std::move(mesh_);
  }

  // $MeshFormat; tells whether the rest is binary.
  bool readHeader() {
    const std::string_view first = in_.readWord({"$MeshFormat"});
    if (first == "$NOD" || first == "$NOE")
      in_.failAt(in_.lastTokenOffset(), "MSH version 4.1 or 2.2", "version 1 ($NOD)");
    if (first != "$MeshFormat") in_.failAt(in_.lastTokenOffset(), "$MeshFormat", quoted(first));
    const std::string_view version = in_.readWord({"MSH version"});
    if (version == "4.1") {
      version_ = Version::V41;
    } else if (version == "2.2") {
      version_ = Version::V22;
    } else {
      in_.failAt(in_.lastTokenOffset(), "MSH version 4.1 or 2.2",
                 "version " + quotedToken(version, 20));
    }
    const int fileType = in_.readInt({"file type (0 ASCII, 1 binary)"});
    if (fileType != 0 && fileType != 1)
      in_.failAt(in_.lastTokenOffset(), "file type 0 (ASCII) or 1 (binary)",
                 std::to_string(fileType));
    const bool binary = fileType == 1;
    const int dataSize = in_.readInt({"data size"});
    if (binary) readByteOrder(dataSize);
    expectWord("$EndMeshFormat");
    return binary;
  }

 private:
  template <typename Source>
  void readSections() {
    while (!in_.atEnd()) {
      const std::string_view section = in_.readWord({"a section such as $Nodes"});
      readSection<Source>(section);
    }
  }

  template <typename Source>
  void readSection(std::string_view section) {
    if (section == "$PhysicalNames") return readPhysicalNames();
    if (section == "$Entities" && version_ == Version::V41)
      return inPart<Source>([this](Source& in) { readEntities(in); }, "$EndEntities");
    if (section == "$Nodes") {
      if (version_ == Version::V41)
        inPart<Source>([this](Source& in) { readNodes41(in); }, "$EndNodes");
      else
        readNodes22<Source>();
      indexNodeTags();
      return;
    }
    if (section == "$Elements") {
      if (version_ == Version::V41)
        return inPart<Source>([this](Source& in) { readElements41(in); }, "$EndElements");
      return readElements22<Source>();
    }
    if (section.size() < 2 || section[0] != '$' || section.substr(0, 4) == "$End")
      in_.failAt(in_.lastTokenOffset(), "a section such as $Nodes", quoted(section));
    skipSection(section);
  }

  // Runs the reader of a section's body on the file's values, then checks the section's end.
  template <typename Source, typename ReadBody>
  void inPart(ReadBody&& readBody, const char* end) {
    Source source = part<Source>();
    readBody(source);
    source.finish();
    expectWord(end);
  }

  // A binary file writes the int 1 behind the format line, in its own byte order.
  void readByteOrder(int dataSize) {
    const bool sizeOk = version_ == Version::V41 ? dataSize == 8 || dataSize == 4 : dataSize == 8;
    if (!sizeOk) {
      in_.failAt(in_.lastTokenOffset(),
                 version_ == Version::V41 ? "data size 8 or 4" : "data size 8",
                 std::to_string(dataSize));
    }
    sizeBytes_ = dataSize;
    BinaryCursor cursor(in_.fileName(), in_.text(), afterLineEnd(), false);
    if (open_ && !cursor.holds(1, 4)) throw ArrivedBytesEnd();
    const auto one = cursor.read<std::int32_t>({"the int 1 that tells the byte order"});
    if (one != 1 && BinaryCursor::swapped(one) != 1)
      cursor.fail(cursor.lastOffset(), "the int 1 that tells the byte order", std::to_string(one));
    swapBytes_ = one != 1;
    in_.seek(cursor.position());
  }

  void readPhysicalNames() {
    const int count = in_.readInt({"number of physical names"});
    if (count < 0 || !textPart().holds(count, 0, 2, 1))
      in_.failAt(in_.lastTokenOffset(), "a number of physical names that the file holds",
                 std::to_string(count));
    for (int i = 0; i < count; ++i) {
      PhysicalName name;
      name.dimension = in_.readInt({"dimension", -1, "physical name", i + 1});
      name.tag = in_.readInt({"tag", -1, "physical name", i + 1});
      name.name = readQuoted(i + 1);
      mesh_.physicalNames.push_back(std::move(name));
    }
    expectWord("$EndPhysicalNames");
  }

  // A name in double quotes, which may hold blanks but no line end.
  std::string readQuoted(int number) {
    const std::string_view text = in_.text();
    std::size_t at = in_.position();
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
    const std::size_t close = at < text.size() && text[at] == '"'
                                  ? text.find_first_of("\"\n", at + 1)
                                  : std::string_view::npos;
    if (close == std::string_view::npos && open_) throw ArrivedBytesEnd();
    if (close == std::string_view::npos || text[close] != '"') {
      const Expected expected{"name in double quotes", -1, "physical name", number};
      in_.failAt(at, expected.describe(),
                 at < text.size() ? quoted(text.substr(at, 20)) : "end of file");
    }
    in_.seek(close + 1);
    return std::string(text.substr(at + 1, close - at - 1));
  }

  template <typename Source>
  void readEntities(Source& in) {
    const long long points = in.size({"number of points", -1, "$Entities"});
    const long long curves = in.size({"number of curves", -1, "$Entities"});
    const long long surfaces = in.size({"number of surfaces", -1, "$Entities"});
    const long long volumes = in.size({"number of volumes", -1, "$Entities"});
    readEntityList(in, 0, points);
    readEntityList(in, 1, curves);
    readEntityList(in, 2, surfaces);
    readEntityList(in, 3, volumes);
  }

  // Keeps the first physical tag of each entity; points have a position, the others a bounding
  // box and the entities that bound them.
  template <typename Source>
  void readEntityList(Source& in, int dimension, long long count) {
    const int reals = dimension == 0 ? 3 : 6;
    if (!in.holds(count, 1, 1, reals))
      in.fail(in.lastOffset(), "a number of entities that the file holds", std::to_string(count));
    static constexpr const char* kKinds[] = {"point", "curve", "surface", "volume"};
    const char* const kind = kKinds[dimension];
    for (long long i = 0; i < count; ++i) {
      const int tag = in.integer({"tag", -1, kind, i + 1});
      for (int k = 0; k < reals; ++k) in.real({"coordinate", -1, kind, tag});
      const long long physicals = in.size({"number of physical tags", -1, kind, tag});
      if (!in.holds(physicals, 0, 1, 0))
        in.fail(in.lastOffset(), "a number of physical tags that the file holds",
                std::to_string(physicals));
      for (long long k = 0; k < physicals; ++k) {
        const int physical = in.integer({"physical tag", k + 1, kind, tag});
        // gmsh writes -80 for an entity of group 80 that the group holds reversed.
        if (k == 0) physicalOfEntity_[{dimension, tag}] = physicalGroupOf(physical);
      }
      if (dimension == 0) continue;
      const long long bounding = in.size({"number of bounding entities", -1, kind, tag});
      if (!in.holds(bounding, 0, 1, 0))
        in.fail(in.lastOffset(), "a number of bounding entities that the file holds",
                std::to_string(bounding));
      for (long long k = 0; k < bounding; ++k) in.integer({"bounding entity", k + 1, kind, tag});
    }
  }

  template <typename Source>
  void readNodes41(Source& in) {
    if constexpr (std::is_same_v<Source, BinarySource>) {
      if (readNodeBlocksInParallel(in)) return;
    }
    const long long blocks = in.size({"number of entity blocks", -1, "$Nodes"});
    const long long count = in.size({"number of nodes", -1, "$Nodes"});
    const std::size_t countOffset = in.lastOffset();
    in.size({"smallest node tag", -1, "$Nodes"});
    in.size({"largest node tag", -1, "$Nodes"});
    requireNodeCount(in, count, countOffset, 1, 0);
    if (!in.holds(blocks, 3, 1, 0))
      in.fail(in.lastOffset(), "a number of node blocks that the file holds",
              std::to_string(blocks));
    long long read = 0;
    for (long long block = 0; block < blocks; ++block) {
      const int dimension = in.integer({"entity dimension", -1, "node block", block + 1});
      in.integer({"entity tag", -1, "node block", block + 1});
      const int parametric = in.integer({"parametric flag", -1, "node block", block + 1});
      const long long inBlock = in.size({"number of nodes", -1, "node block", block + 1});
      requireBlockCount(in, inBlock, count - read, "nodes", in.holds(inBlock, 1, 0, 3));
      noteTagRun(in, read, static_cast<std::size_t>(sizeBytes_));
      const long long arrivedTags = arrivedRecords(in, inBlock, 1, 0, 0);
      const std::size_t firstTag = nodeTags_.grow(static_cast<std::size_t>(arrivedTags));
      in.records(arrivedTags, 1, [&](auto& part, long long i) {
        const long long tag = part.size({"node tag", -1, "node", read + i + 1});
        if (tag == 0) part.fail(part.lastOffset(), "a node tag of 1 or more", "0");
        nodeTags_.set(firstTag + static_cast<std::size_t>(i), tag);
      });
      requireArrived(arrivedTags, inBlock);
      // Parametric coordinates follow the position: as many as the entity has dimensions.
      const int extra = parametric != 0 ? std::clamp(dimension, 0, 3) : 0;
      const long long arrivedPoints = arrivedRecords(in, inBlock, 0, 0, 3 + extra);
      double* const rows = growCoordinates(arrivedPoints);
      in.records(arrivedPoints, 3 + extra, [&](auto& part, long long i) {
        readPoint(part, read + i + 1, extra, rows + 3 * i);
      });
      requireArrived(arrivedPoints, inBlock);
      read += inBlock;
    }
    if (read != count)
      in.fail(in.lastOffset(), std::to_string(count) + " nodes, as the section announces",
              std::to_string(read) + " in its blocks");
  }

  // A block's count within the section's count, and within what the file holds.
  template <typename Source>
  void requireBlockCount(const Source& in, long long inBlock, long long left, const char* what,
                         bool held) const {
    if (inBlock > left)
      in.fail(in.lastOffset(),
              "at most " + std::to_string(left) + " " + what +
                  " in the block (the section's count less those before)",
              std::to_string(inBlock));
    if (!held)
      in.fail(in.lastOffset(), std::string("a number of ") + what + " that the file holds",
              std::to_string(inBlock));
  }

  // A text file cannot spell an infinite or undefined coordinate; a binary one is held to the same.
  template <typename Source>
  static void readPoint(Source& in, long long node, int parametric, double* row) {
    static constexpr const char* kAxes[] = {"x coordinate", "y coordinate", "z coordinate"};
    for (int axis = 0; axis < 3; ++axis) {
      const double value = in.real({kAxes[axis], -1, "node", node});
      if (!std::isfinite(value))
        in.fail(in.lastOffset(),
                Expected{kAxes[axis], -1, "node", node}.describe() + " that is finite",
                std::to_string(value));
      row[axis] = value;
    }
    for (int k = 0; k < parametric; ++k) in.real({"parametric coordinate", k + 1, "node", node});
  }

  // Rows for `count` more nodes, filled in any order.
  double* growCoordinates(long long count) {
    const std::size_t first = mesh_.coordinates.size();
    parallel::growWithPreparedRoom(mesh_.coordinates, 3 * static_cast<std::size_t>(count));
    return mesh_.coordinates.data() + first;
  }

  template <typename Source>
  void requireNodeCount(Source& in, long long count, std::size_t offset, int sizes, int integers) {
    if (count > kMaxNodes || !in.holds(count, sizes, integers, 3))
      in.fail(offset, "a number of nodes that the file holds", std::to_string(count));
    if (open_) return;
    nodeTags_.reserve(static_cast<std::size_t>(count));
    mesh_.coordinates.reserve(3 * (static_cast<std::size_t>(count) + 1));
  }

  // 2.2's counts are text also in a binary file.
  template <typename Source>
  void readNodes22() {
    const long long count = textPart().size({"number of nodes", -1, "$Nodes"});
    const std::size_t countOffset = in_.lastTokenOffset();
    inPart<Source>([&](Source& in) { readNodeRecords22(in, count, countOffset); }, "$EndNodes");
  }

  template <typename Source>
  void readNodeRecords22(Source& in, long long count, std::size_t countOffset) {
    requireNodeCount(in, count, countOffset, 0, 1);
    // A record: its tag, an int, and three doubles.
    noteTagRun(in, 0, 4 + 3 * 8);
    if constexpr (std::is_same_v<Source, BinarySource>) {
      if (readNodeRecords22InParallel(in, count)) return;
    }
    const long long arrived = arrivedRecords(in, count, 0, 1, 3);
    const std::size_t firstTag = nodeTags_.grow(static_cast<std::size_t>(arrived));
    double* const rows = growCoordinates(arrived);
    in.records(arrived, 4, [&](auto& part, long long i) {
      const int tag = part.integer({"node tag", -1, "node", i + 1});
      if (tag <= 0) part.fail(part.lastOffset(), "a node tag of 1 or more", std::to_string(tag));
      nodeTags_.set(firstTag + static_cast<std::size_t>(i), tag);
      readPoint(part, i + 1, 0, rows + 3 * i);
    });
    requireArrived(arrived, count);
  }

  // Where the tags of a run of records stand, for an error about one: the tag of record
  // `first + k` (counted from 0 in its table) `k * stride` behind `offset`, in bytes in a binary
  // part, in tokens in a text (the sources' recordOffset()).
  struct TagRun {
    std::size_t first;
    std::size_t offset;
    std::size_t stride;
  };

  // The run that holds `record`, of runs in the order of their first records; none for a record
  // before them.
  static const TagRun* runOf(const std::vector<TagRun>& runs, std::size_t record) {
    const auto behind =
        std::upper_bound(runs.begin(), runs.end(), record,
                         [](std::size_t first, const TagRun& run) { return first < run.first; });
    return behind == runs.begin() ? nullptr : &*std::prev(behind);
  }

  template <typename Source>
  void noteTagRun(const Source& in, long long firstNode, std::size_t stride) {
    if constexpr (std::is_same_v<Source, BinarySource>)
      tagRuns_.push_back({static_cast<std::size_t>(firstNode), in.position(), stride});
  }

  void indexNodeTags() {
    if (nodesRead_) in_.failAt(in_.lastTokenOffset(), "one $Nodes section", "a second one");
    nodesRead_ = true;
    const std::size_t nodes = nodeTags_.size();
    if (const std::optional<NodeTagIndex::Repeated> twice = nodeTags_.build()) {
      const std::string found = "node tag " + std::to_string(twice->tag) + " listed twice";
      // A text file's tags are not kept with their places: the section's end stands for them.
      const TagRun* const run = runOf(tagRuns_, twice->position);
      if (run == nullptr) in_.failAt(in_.lastTokenOffset(), "distinct node tags", found);
      throw MeshFormatError(in_.fileName(),
                            run->offset + (twice->position - run->first) * run->stride,
                            "distinct node tags", found);
    }
    mesh_.summits.assign(nodes + 1, 0);
  }

  // The layout of a block of 4.1's binary $Nodes, found before its records are read.
  // 4.1 lists a block's tags (sizes), then its coordinates; 2.2 a tag (an int) and the
  // coordinates of each node in turn.
  struct NodeBlock {
    std::size_t count;
    std::size_t firstNode;
    std::size_t tags;         // the offset of its first tag in the section's binary part
    std::size_t coordinates;  // and of its first coordinates
    std::size_t tagStride;    // bytes from one node's tag to the next one's
    std::size_t coordinateStride;
    bool intTags = false;

    // The tag of node k of the block; -1 for one beyond a long long, as invalid as one below 1.
    long long tagOf(const BinaryWords& words, std::size_t k) const {
      const std::size_t at = tags + k * tagStride;
      if (intTags) return words.integer(at);
      const std::uint64_t size = words.size(at);
      return size <= static_cast<std::uint64_t>(std::numeric_limits<long long>::max())
                 ? static_cast<long long>(size)
                 : -1;
    }
  };

  // 4.1's binary $Nodes decoded in parallel chunks: the block headers first, then the tags and
  // coordinates of every block side by side. Gives false, having read nothing, for a stream and
  // for any fault, which the record-by-record path then reads and reports where it stands.
  bool readNodeBlocksInParallel(BinarySource& in) {
    if (open_ || nodesRead_ || nodeTags_.size() != 0) return false;
    const BinaryWords words = in.rest();
    const std::size_t sizeBytes = words.sizeBytes();
    if (!words.fits(0, 4, sizeBytes)) return false;
    const std::uint64_t blockCount = words.size(0);
    const std::uint64_t count = words.size(sizeBytes);
    std::size_t at = 4 * sizeBytes;
    // A block header holds three ints and a size.
    if (count > static_cast<std::uint64_t>(kMaxNodes) ||
        !words.fits(at, blockCount, 12 + sizeBytes))
      return false;
    std::vector<NodeBlock> blocks;
    blocks.reserve(static_cast<std::size_t>(blockCount));
    std::uint64_t total = 0;
    for (std::uint64_t block = 0; block < blockCount; ++block) {
      if (!words.fits(at, 1, 12 + sizeBytes)) return false;
      const int dimension = words.integer(at);
      const int parametric = words.integer(at + 8);
      const std::uint64_t inBlock = words.size(at + 12);
      at += 12 + sizeBytes;
      // Parametric coordinates follow the position: as many as the entity has dimensions.
      const auto values =
          static_cast<std::size_t>(3 + (parametric != 0 ? std::clamp(dimension, 0, 3) : 0));
      if (inBlock > count - total || !words.fits(at, inBlock, sizeBytes + 8 * values)) return false;
      const auto nodes = static_cast<std::size_t>(inBlock);
      blocks.push_back({nodes, static_cast<std::size_t>(total), at, at + nodes * sizeBytes,
                        sizeBytes, 8 * values});
      at += nodes * (sizeBytes + 8 * values);
      total += inBlock;
    }
    if (total != count) return false;

    // The room of the element tables takes as long to make as the nodes to decode, and needs
    // nothing of theirs: where $Elements follows at once, its layout is found and its room made
    // beside them.
    bool decoded = false;
    parallel::runBeside(
        [&] {
          // A failure here (no memory for the room) is met again, and reported, where the
          // section is read, behind anything that the nodes have to report.
          try {
            elementsBehindNodes_ = elementLayoutBehind(words, in.position(), at);
          } catch (...) {
            elementsBehindNodes_.reset();
            clearCollectors();
          }
        },
        [&] { decoded = decodeNodeBlocks(words, blocks, static_cast<std::size_t>(count)); });
    if (!decoded) {
      elementsBehindNodes_.reset();
      clearCollectors();
      return false;
    }
    for (const NodeBlock& block : blocks)
      tagRuns_.push_back({block.firstNode, in.position() + block.tags, sizeBytes});
    in.skip(at);
    return true;
  }

  // The tags and coordinates of `nodes` nodes in `blocks`, by chunks side by side; false, having
  // kept none, for a tag below 1 or beyond a long long, or a coordinate that is not finite. Blocks
  // whose tags run through a range without a gap, none shared with another block (gmsh's files,
  // our writer's), keep the ranges alone; other tags are listed for the index to look up.
  bool decodeNodeBlocks(const BinaryWords& words, const std::vector<NodeBlock>& blocks,
                        std::size_t nodes) {
    const std::size_t firstCoordinate = mesh_.coordinates.size();
    parallel::growWithPreparedRoom(mesh_.coordinates, 3 * nodes);
    std::optional<std::vector<NodeTagIndex::TagRange>> ranges = tagRangesByEnds(words, blocks);
    NodeDecoding decoded = decodeNodeRecords(words, blocks, ranges ? &*ranges : nullptr, nullptr,
                                             mesh_.coordinates.data() + firstCoordinate);
    if (decoded == NodeDecoding::kInRanges && nodeTags_.takeRanges(std::move(*ranges))) return true;
    if (decoded != NodeDecoding::kFault) {
      decoded = decodeNodeRecords(words, blocks, nullptr, nodeTags_.extend(nodes),
                                  mesh_.coordinates.data() + firstCoordinate);
    }
    if (decoded != NodeDecoding::kFault) return true;
    nodeTags_.resize(0);
    mesh_.coordinates.resize(firstCoordinate);
    return false;
  }

  // Each block's tags as the range from its first to its last, where every block's ends span as
  // many tags as it has nodes; none otherwise.
  static std::optional<std::vector<NodeTagIndex::TagRange>> tagRangesByEnds(
      const BinaryWords& words, const std::vector<NodeBlock>& blocks) {
    std::vector<NodeTagIndex::TagRange> ranges;
    ranges.reserve(blocks.size());
    for (const NodeBlock& block : blocks) {
      if (block.count == 0) {
        ranges.push_back({1, 0, block.firstNode});
        continue;
      }
      const long long first = block.tagOf(words, 0);
      const long long last = block.tagOf(words, block.count - 1);
      if (first < 1 || last < first ||
          static_cast<unsigned long long>(last - first) != block.count - 1)
        return std::nullopt;
      ranges.push_back({first, block.count, block.firstNode});
    }
    return ranges;
  }

  enum class NodeDecoding { kInRanges, kListed, kOutsideRanges, kFault };

  // Decodes the coordinates of every block and either checks that each block's tags run through
  // its range in `ranges` or, with no ranges, lists them in `tags`.
  static NodeDecoding decodeNodeRecords(const BinaryWords& words,
                                        const std::vector<NodeBlock>& blocks,
                                        const std::vector<NodeTagIndex::TagRange>* ranges,
                                        long long* tags, double* coordinates) {
    std::atomic<bool> fault{false};
    std::atomic<bool> outside{false};
    for (std::size_t b = 0; b < blocks.size(); ++b) {
      const NodeBlock& block = blocks[b];
      const long long rangeFirst = ranges != nullptr ? (*ranges)[b].first : 0;
      parallel::forEachChunk(
          block.count, kRecordsPerChunk, [&](std::size_t begin, std::size_t end, std::size_t) {
            bool valid = true;
            bool inRange = true;
            for (std::size_t k = begin; k < end; ++k) {
              const long long tag = block.tagOf(words, k);
              valid = valid && tag > 0;
              if (tags != nullptr)
                tags[block.firstNode + k] = tag;
              else
                inRange = inRange && tag - rangeFirst == static_cast<long long>(k);
              const std::size_t values = block.coordinates + k * block.coordinateStride;
              for (std::size_t axis = 0; axis < 3; ++axis) {
                const double value = words.real(values + 8 * axis);
                valid = valid && std::isfinite(value);
                coordinates[3 * (block.firstNode + k) + axis] = value;
              }
            }
            if (!valid) fault.store(true, std::memory_order_relaxed);
            if (!inRange) outside.store(true, std::memory_order_relaxed);
          });
    }
    if (fault.load()) return NodeDecoding::kFault;
    if (tags != nullptr) return NodeDecoding::kListed;
    return outside.load() ? NodeDecoding::kOutsideRanges : NodeDecoding::kInRanges;
  }

  // 2.2's binary $Nodes decoded in parallel chunks as 4.1's are; false, having read nothing,
  // where the record-by-record path is to read and report them.
  bool readNodeRecords22InParallel(BinarySource& in, long long count) {
    // A record: its tag, an int, and three doubles.
    constexpr std::size_t kRecordBytes = 4 + 3 * 8;
    if (open_ || nodesRead_ || nodeTags_.size() != 0) return false;
    const BinaryWords words = in.rest();
    if (!words.fits(0, static_cast<std::uint64_t>(count), kRecordBytes)) return false;
    const auto nodes = static_cast<std::size_t>(count);
    if (!decodeNodeBlocks(words, {{nodes, 0, 0, 4, kRecordBytes, kRecordBytes, true}}, nodes))
      return false;
    in.skip(nodes * kRecordBytes);
    return true;
  }

  // The layout of a block of 4.1's binary $Elements, found before its records are read.
  // 4.1's records are its sizes, the tag and the node tags, in a block of one region; 2.2's are
  // ints, the tag, `tags` tags (physical, elementary, ...) and the node tags.
  struct ElementBlock {
    const ElementType* type;
    std::int32_t region;  // 4.1's
    std::size_t count;
    std::size_t records;  // the offset of its first record in the section's binary part
    std::size_t recordBytes;
    int tags = -1;  // 2.2's number of tags; -1 for 4.1
    long long firstTag = 0;
    long long lastTag = 0;
    bool ascending = true;
    std::size_t destination = 0;  // the position of its first record in its table
    // Where the tags of a table make one range without a gap, its records go to their tags'
    // places.
    const TagPlaces* places = nullptr;

    std::size_t recordAt(std::size_t r) const { return records + r * recordBytes; }
    // The tag of record r; a negative int tag of 2.2 as a value beyond a long long, which makes
    // the caller leave the block to the record-by-record path.
    std::uint64_t tagOf(const BinaryWords& words, std::size_t r) const {
      if (tags < 0) return words.size(recordAt(r));
      const std::int32_t tag = words.integer(recordAt(r));
      return tag < 0 ? std::numeric_limits<std::uint64_t>::max() : static_cast<std::uint64_t>(tag);
    }
  };

  struct TaggedRecord {
    long long tag;
    std::int32_t region;
  };

  // The layout of 4.1's binary $Elements, found before its records are read: its blocks, the
  // blocks of kinds that the mesh does not keep, and the places that records claim by their
  // tags, which the blocks point to (so the layout does not move).
  struct ElementLayout {
    std::size_t start = 0;  // the offset of the section's binary part in the file
    std::size_t end = 0;    // the bytes of its binary part
    std::vector<ElementBlock> blocks;
    std::map<std::string, long long> skipped;
    std::optional<TagPlaces> places[4];
  };

  // Records of a chunk whose places are found together before their nodes are read.
  static constexpr std::size_t kPlacedTogether = 256;

  // The places of the `count` records of `block` from record `first` on, of the given tags;
  // false where one has no place of its own. Each run of tags that follow one another (gmsh's
  // blocks are one such run, our writer's runs of a few hundred) claims its places at once.
  static bool placesOf(const ElementBlock& block, std::size_t first, const TaggedRecord* tagged,
                       std::size_t count, std::size_t* places) {
    if (block.places == nullptr) {
      for (std::size_t i = 0; i < count; ++i) places[i] = block.destination + first + i;
      return true;
    }
    for (std::size_t run = 0, end = 0; run < count; run = end) {
      const auto runTag = static_cast<unsigned long long>(tagged[run].tag);
      for (end = run + 1;
           end < count && static_cast<unsigned long long>(tagged[end].tag) - runTag == end - run;
           ++end) {
      }
      const std::optional<std::size_t> place = block.places->claimRun(tagged[run].tag, end - run);
      if (!place) return false;
      for (std::size_t i = run; i < end; ++i) places[i] = *place + (i - run);
    }
    return true;
  }

  // Puts the records of every block in their places, in parallel chunks: `nodeId(block, record,
  // k)` gives the id of the record's k-th node (0 for a tag that names none) and
  // `taggedRecord(block, record)` its tag and region. Gives false, with the tables cleared, for
  // the first fault, for the record-by-record path to read the section and report it.
  template <typename NodeId, typename Tagged>
  bool placeRecords(BinarySource& in, const std::vector<ElementBlock>& blocks,
                    const std::map<std::string, long long>& skipped, std::size_t end,
                    const NodeId& nodeId, const Tagged& taggedRecord) {
    std::atomic<bool> fault{false};
    for (const ElementBlock& block : blocks) {
      CellCollector& cells = collectors_[kindOf(*block.type).dimension];
      const auto nodes = static_cast<std::size_t>(block.type->nodes);
      parallel::forEachChunk(
          block.count, kRecordsPerChunk, [&](std::size_t begin, std::size_t last, std::size_t) {
            // Copies of the callers' readers, whose values no write to the tables can change.
            const NodeId idOf = nodeId;
            const Tagged tagOf = taggedRecord;
            const std::array<std::uint8_t, kMaxCellNodes> order = cells.storeOrder();
            TaggedRecord tagged[kPlacedTogether];
            std::size_t places[kPlacedTogether];
            for (std::size_t first = begin; first < last; first += kPlacedTogether) {
              const std::size_t count = std::min(kPlacedTogether, last - first);
              for (std::size_t i = 0; i < count; ++i)
                tagged[i] = tagOf(block, block.recordAt(first + i));
              if (!placesOf(block, first, tagged, count, places)) {
                fault.store(true, std::memory_order_relaxed);
                return;
              }
              for (std::size_t i = 0; i < count; ++i) {
                const std::size_t record = block.recordAt(first + i);
                std::int32_t* const ids = cells.place(places[i], tagged[i].tag, tagged[i].region);
                for (std::size_t k = 0; k < nodes; ++k) {
                  const std::int32_t id = idOf(block, record, k);
                  if (id == 0) {
                    fault.store(true, std::memory_order_relaxed);
                    return;
                  }
                  ids[order[k]] = id;
                }
              }
            }
          });
      if (fault.load()) break;
    }
    if (fault.load()) {
      clearCollectors();
      return false;
    }
    for (const auto& [name, cells] : skipped) mesh_.skippedCells[name] += cells;
    in.skip(end);
    return true;
  }

  // 4.1's binary $Elements decoded in parallel chunks: the block headers are read first, then the
  // records of every block go straight to their places in the tables: in tag order where the
  // blocks of a dimension ascend in ranges of their own (as gmsh and our writer write them),
  // otherwise in file order, for finish() to sort. Gives false, having read nothing, for a
  // stream, for a second $Elements section, for a table of kinds of several node counts and for
  // any fault: the record-by-record path then reads the section and reports where it stands.
  bool readElementBlocksInParallel(BinarySource& in) {
    std::unique_ptr<ElementLayout> layout = std::move(elementsBehindNodes_);
    if (layout && layout->start != in.position()) {
      layout.reset();
      clearCollectors();
    }
    if (open_ || (!layout && !collectorsEmpty())) return false;
    const BinaryWords words = in.rest();
    const std::size_t sizeBytes = words.sizeBytes();
    if (!layout) layout = elementLayout(words, in.position());
    if (!layout) return false;
    const std::size_t start = in.position();
    const bool placed = placeRecords(
        in, layout->blocks, layout->skipped, layout->end,
        [words, sizeBytes, idOf = nodeTags_.translation()](const ElementBlock&, std::size_t record,
                                                           std::size_t k) {
          const std::uint64_t tag = words.size(record + (1 + k) * sizeBytes);
          return tag > static_cast<std::uint64_t>(std::numeric_limits<long long>::max())
                     ? 0
                     : idOf(static_cast<long long>(tag));
        },
        [words](const ElementBlock& block, std::size_t record) {
          return TaggedRecord{static_cast<long long>(words.size(record)), block.region};
        });
    if (placed) noteElementRuns(layout->blocks, start);
    return placed;
  }

  // The layout of the $Elements section that follows the binary part of $Nodes, which `words`
  // holds from `start` in the file on and which ends at `nodesEnd`, where nothing stands between
  // the sections but their lines; none otherwise.
  std::unique_ptr<ElementLayout> elementLayoutBehind(const BinaryWords& words, std::size_t start,
                                                     std::size_t nodesEnd) {
    constexpr std::string_view kBetween = "\n$EndNodes\n$Elements\n";
    const std::string_view rest = words.bytes().substr(std::min(nodesEnd, words.bytes().size()));
    if (rest.substr(0, kBetween.size()) != kBetween) return nullptr;
    const std::size_t elements = nodesEnd + kBetween.size();
    return elementLayout(words.from(elements), start + elements);
  }

  // The layout of 4.1's binary $Elements whose binary part `words` starts at `start` in the file,
  // with the room of its tables made; none, having made no room, where the record-by-record path
  // is to read the section.
  std::unique_ptr<ElementLayout> elementLayout(const BinaryWords& words, std::size_t start) {
    const std::size_t sizeBytes = words.sizeBytes();
    if (!words.fits(0, 4, sizeBytes)) return nullptr;
    const std::uint64_t blockCount = words.size(0);
    const std::uint64_t count = words.size(sizeBytes);
    std::size_t at = 4 * sizeBytes;
    if (!words.fits(at, blockCount, 12 + sizeBytes) || !words.fits(at, count, 2 * sizeBytes) ||
        !fewBlocks(blockCount, count))
      return nullptr;
    auto layout = std::make_unique<ElementLayout>();
    layout->start = start;
    std::vector<ElementBlock>& blocks = layout->blocks;
    blocks.reserve(static_cast<std::size_t>(blockCount));
    std::map<std::string, long long>& skipped = layout->skipped;
    std::uint64_t total = 0;
    for (std::uint64_t block = 0; block < blockCount; ++block) {
      if (!words.fits(at, 1, 12 + sizeBytes)) return nullptr;
      const int dimension = words.integer(at);
      const int entity = words.integer(at + 4);
      const ElementType* const type = msh::elementType(words.integer(at + 8));
      const std::uint64_t inBlock = words.size(at + 12);
      at += 12 + sizeBytes;
      if (type == nullptr || inBlock > count - total) return nullptr;
      const std::size_t recordBytes = (1 + static_cast<std::size_t>(type->nodes)) * sizeBytes;
      if (!words.fits(at, inBlock, recordBytes)) return nullptr;
      const auto records = static_cast<std::size_t>(inBlock);
      if (collectorFor(type->type) != nullptr)
        blocks.push_back({type, regionOf(dimension, entity), records, at, recordBytes});
      else if (sizesFit(words, at, records * (1 + static_cast<std::size_t>(type->nodes))))
        skipped[type->name] += static_cast<long long>(inBlock);
      else
        return nullptr;
      at += records * recordBytes;
      total += inBlock;
    }
    layout->end = at;
    if (total != count || !placeElementBlocks(words, blocks, layout->places)) return nullptr;
    return layout;
  }

  // Where the records of blocks in their tables' file order stand, for
  // requireDistinctElementTags(); records that go to their tags' places cannot repeat a tag.
  void noteElementRuns(const std::vector<ElementBlock>& blocks, std::size_t start) {
    for (const ElementBlock& block : blocks) {
      if (block.places != nullptr || block.count == 0) continue;
      elementRuns_[kindOf(*block.type).dimension].push_back(
          {block.destination, start + block.records, block.recordBytes});
    }
    for (std::vector<TagRun>& runs : elementRuns_) {
      std::sort(runs.begin(), runs.end(),
                [](const TagRun& a, const TagRun& b) { return a.first < b.first; });
    }
  }

  // 4.1 lists every element once (gmsh never writes a copy, as 2.2's one per physical group):
  // a tag listed twice in a table is refused where its later listing stands, the first such
  // listing of the section.
  template <typename Source>
  void requireDistinctElementTags(const Source& in) {
    if (open_) return;
    std::optional<std::pair<std::size_t, long long>> first;  // its offset and its tag
    for (int dimension = 0; dimension <= 3; ++dimension) {
      const std::optional<std::size_t> record = collectors_[dimension].firstRepeatedTag();
      if (!record) continue;
      const TagRun* const run = runOf(elementRuns_[dimension], *record);
      const std::size_t offset =
          run == nullptr ? in.lastOffset()
                         : in.recordOffset(run->offset, *record - run->first, run->stride);
      if (!first || offset < first->first)
        first.emplace(offset, collectors_[dimension].tagOf(*record));
    }
    if (first)
      in.fail(first->first, "distinct element tags",
              "element tag " + std::to_string(first->second) + " listed twice");
  }

  // Whether the `count` sizes at `at` fit a long long, as the record-by-record path requires
  // of those of a block that the mesh does not keep too.
  static bool sizesFit(const BinaryWords& words, std::size_t at, std::size_t count) {
    if (words.sizeBytes() < 8) return true;
    return parallel::reduceChunks(
        count, kRecordsPerChunk, true,
        [&](std::size_t begin, std::size_t end, std::size_t) {
          for (std::size_t k = begin; k < end; ++k) {
            if (words.size(at + 8 * k) >
                static_cast<std::uint64_t>(std::numeric_limits<long long>::max()))
              return false;
          }
          return true;
        },
        [](bool a, bool b) { return a && b; });
  }

  // Each block's place in the table of its dimension, whose room is made. Where the tags of the
  // first and last records of a table's blocks span as many tags as it has records (gmsh's files,
  // our writer's blocks by material), every record claims the place of its tag, which finds a tag
  // repeated or outside the span: no pass over the tags comes first. Otherwise the tags of each
  // block are looked at first: blocks ascending in ranges of their own go one behind the other,
  // the others keep the file's order, which finish() sorts. False for a fault (a tag beyond a
  // long long) and for kinds of several node counts in one table, which the record-by-record
  // path reads.
  bool placeElementBlocks(const BinaryWords& words, std::vector<ElementBlock>& blocks,
                          std::optional<TagPlaces> (&places)[4]) {
    const CellKindInfo* kinds[4] = {};
    std::size_t records[4] = {};
    for (const ElementBlock& block : blocks) {
      const CellKindInfo& kind = kindOf(*block.type);
      const CellKindInfo*& tableKind = kinds[kind.dimension];
      if (tableKind != nullptr &&
          (tableKind->nodes != kind.nodes || tableKind->order != kind.order))
        return false;
      tableKind = &kind;
      records[kind.dimension] += block.count;
    }
    // Whether each table's records go in tag order; the room of every table is made at the end,
    // side by side.
    std::optional<bool> inTagOrderOf[4];
    for (int dimension = 0; dimension <= 3; ++dimension) {
      if (kinds[dimension] == nullptr) continue;
      std::vector<ElementBlock*> table;
      for (ElementBlock& block : blocks) {
        if (kindOf(*block.type).dimension == dimension && block.count > 0) table.push_back(&block);
      }
      if (placeByEnds(words, table, records[dimension], places[dimension])) {
        inTagOrderOf[dimension] = true;
        continue;
      }
      for (ElementBlock* block : table) {
        if (!findTagSpan(words, *block)) return false;
      }
      std::stable_sort(
          table.begin(), table.end(),
          [](const ElementBlock* a, const ElementBlock* b) { return a->firstTag < b->firstTag; });
      bool inTagOrder = true;
      for (std::size_t k = 0; k < table.size(); ++k) {
        inTagOrder = inTagOrder && table[k]->ascending &&
                     (k == 0 || table[k - 1]->lastTag < table[k]->firstTag);
      }
      // Out of tag order the blocks keep the file's order, which finish() sorts.
      if (!inTagOrder) {
        table.clear();
        for (ElementBlock& block : blocks) {
          if (kindOf(*block.type).dimension == dimension) table.push_back(&block);
        }
      }
      std::size_t destination = 0;
      for (ElementBlock* block : table) {
        block->destination = destination;
        destination += block->count;
      }
      inTagOrderOf[dimension] = inTagOrder;
    }
    parallel::forEachChunk(4, 1, [&](std::size_t dimension, std::size_t, std::size_t) {
      if (inTagOrderOf[dimension])
        collectors_[dimension].extend(*kinds[dimension], records[dimension],
                                      *inTagOrderOf[dimension]);
    });
    return true;
  }

  // The places of a table whose blocks' first and last tags span as many tags as it has
  // `records`, given to its blocks; false for a table whose ends do not.
  static bool placeByEnds(const BinaryWords& words, const std::vector<ElementBlock*>& table,
                          std::size_t records, std::optional<TagPlaces>& places) {
    constexpr auto kLargest = static_cast<std::uint64_t>(std::numeric_limits<long long>::max());
    if (table.empty()) return false;
    std::uint64_t lowest = kLargest;
    std::uint64_t highest = 0;
    for (const ElementBlock* block : table) {
      for (const std::uint64_t tag :
           {block->tagOf(words, 0), block->tagOf(words, block->count - 1)}) {
        lowest = std::min(lowest, tag);
        highest = std::max(highest, tag);
      }
    }
    if (highest > kLargest || highest - lowest + 1 != records) return false;
    places.emplace(static_cast<long long>(lowest), records);
    for (ElementBlock* block : table) block->places = &*places;
    return true;
  }

  // A block's first and last tag and whether its tags ascend; false for a tag beyond a long long.
  static bool findTagSpan(const BinaryWords& words, ElementBlock& block) {
    const TagSpan span = parallel::reduceChunks(
        block.count, kRecordsPerChunk, TagSpan{},
        [&](std::size_t begin, std::size_t end, std::size_t) {
          TagSpan chunk;
          for (std::size_t r = begin; r < end; ++r) chunk.add(block.tagOf(words, r));
          return chunk;
        },
        TagSpan::combine);
    if (span.largest > static_cast<std::uint64_t>(std::numeric_limits<long long>::max()))
      return false;
    block.firstTag = static_cast<long long>(span.first);
    block.lastTag = static_cast<long long>(span.last);
    block.ascending = span.ascending;
    return true;
  }

  bool collectorsEmpty() const {
    return std::all_of(std::begin(collectors_), std::end(collectors_),
                       [](const CellCollector& cells) { return cells.empty(); });
  }
  void clearCollectors() {
    for (int dimension = 0; dimension <= 3; ++dimension)
      collectors_[dimension] = CellCollector(dimension);
  }

  // The layout of a block of 4.1's ASCII $Elements, found by counting tokens.
  struct TextElementBlock {
    const ElementType* type;
    std::int32_t region;
    long long count;
    std::size_t records = 0;  // the offset of its first record's tag in the text
    long long firstTag = 0;
    long long lastTag = 0;
  };

  // Thrown where a record does not go to a place of its own; the record-by-record path then
  // reads the section again.
  struct NoPlace {};

  // 4.1's ASCII $Elements with every record straight to its place, where the tags of each table
  // make one range without a gap (gmsh's files, and our writer's blocks by material, whose tags
  // interleave): the block headers are found first by their token numbers, with the tags of each
  // block's first and last record, then the records are read, chunk by chunk of the text side by
  // side, each to the place of its tag. So no table is sorted or copied afterwards. Gives false,
  // having kept nothing, for a stream, for tags of another layout, for a table of several kinds
  // and for any fault: the record-by-record path then reads the section and reports where it
  // stands.
  bool readTextElementBlocksPlaced(TextSource& source) {
    if (open_ || !collectorsEmpty()) return false;
    MeshTokenizer& in = source.tokenizer();
    const std::size_t start = in.position();
    const std::size_t lastToken = in.lastTokenOffset();
    try {
      if (placeTextElementBlocks(in)) return true;
    } catch (const MeshFormatError&) {
    } catch (const NoPlace&) {
    }
    clearCollectors();
    in.resumeAt(start, lastToken);
    return false;
  }

  bool placeTextElementBlocks(MeshTokenizer& in) {
    TextSource source(in, false);
    const long long blockCount = source.size({"number of entity blocks"});
    const long long count = source.size({"number of elements"});
    source.size({"smallest element tag"});
    source.size({"largest element tag"});
    const TextChunks& chunks = in.chunks();
    std::uint64_t token = chunks.tokensBefore(in.position());
    // A block header holds four numbers.
    if (static_cast<unsigned long long>(blockCount) > (chunks.tokens() - token) / 4 ||
        !fewBlocks(static_cast<unsigned long long>(blockCount),
                   static_cast<unsigned long long>(count)))
      return false;
    std::vector<TextElementBlock> blocks;
    blocks.reserve(static_cast<std::size_t>(blockCount));
    long long total = 0;
    for (long long b = 0; b < blockCount; ++b) {
      if (chunks.tokens() - token < 4) return false;
      const std::size_t at = chunks.offsetOfToken(token);
      MeshTokenizer header(in, at, chunks.originBefore(at));
      TextSource part(header, false);
      const int dimension = part.integer({"entity dimension"});
      const int entity = part.integer({"entity tag"});
      const ElementType* const type = msh::elementType(part.integer({"element type"}));
      const long long inBlock = part.size({"number of elements"});
      token += 4;
      if (type == nullptr || inBlock > count - total) return false;
      const auto width = static_cast<std::uint64_t>(1 + type->nodes);
      if ((chunks.tokens() - token) / width < static_cast<std::uint64_t>(inBlock)) return false;
      TextElementBlock block{type, regionOf(dimension, entity), inBlock};
      if (inBlock > 0) {
        block.firstTag = part.size({"element tag"});
        block.records = part.lastOffset();
        const std::size_t last =
            chunks.offsetOfToken(token + static_cast<std::uint64_t>(inBlock - 1) * width);
        MeshTokenizer lastRecord(in, last, chunks.originBefore(last));
        block.lastTag = TextSource(lastRecord, false).size({"element tag"});
      }
      blocks.push_back(block);
      token += static_cast<std::uint64_t>(inBlock) * width;
      total += inBlock;
    }
    // The section's end must follow, which the caller reads.
    if (total != count || token >= chunks.tokens()) return false;
    std::optional<TagPlaces> places[4];
    if (!placeTextTables(blocks, places)) return false;

    std::map<std::string, long long> skipped;
    for (const TextElementBlock& block : blocks) {
      if (block.count == 0) continue;
      const int width = 1 + block.type->nodes;
      in.seek(block.records);
      TextSource records(in, false);
      CellCollector* const cells = collectorFor(block.type->type);
      if (cells == nullptr) {
        skipped[block.type->name] += block.count;
        records.records(block.count, width, [&](TextSource& part, long long) {
          for (int k = 0; k < width; ++k) part.size({"node tag"});
        });
        continue;
      }
      const TagPlaces& tablePlaces = *places[kindOf(*block.type).dimension];
      records.records(block.count, width, [&](TextSource& part, long long) {
        std::int32_t ids[kMaxCellNodes];
        long long record[1 + kMaxCellNodes];
        record[0] = 0;  // set by sizes(), which the compiler cannot see through
        part.sizes(record, width, {"element tag or node tag"});
        for (int k = 0; k < block.type->nodes; ++k) {
          ids[k] = nodeTags_.idOf(record[1 + k]);
          if (ids[k] == 0) throw NoPlace();
        }
        const std::optional<std::size_t> place = tablePlaces.claim(record[0]);
        if (!place) throw NoPlace();
        cells->set(*place, record[0], block.region, ids);
      });
    }
    for (const auto& [name, cells] : skipped) mesh_.skippedCells[name] += cells;
    in.resumeAt(chunks.offsetOfToken(token), chunks.offsetOfToken(token - 1));
    return true;
  }

  // The room of every table, one kind each, whose tags make one range without a gap: from the
  // lowest first tag of its blocks to the highest last one, as many as its records. Each record
  // then claims its place, so blocks whose tags do not ascend are found too.
  bool placeTextTables(const std::vector<TextElementBlock>& blocks,
                       std::optional<TagPlaces> (&places)[4]) {
    const CellKindInfo* kinds[4] = {};
    long long records[4] = {};
    long long lowest[4] = {};
    long long highest[4] = {};
    for (const TextElementBlock& block : blocks) {
      if (block.count == 0 || collectorFor(block.type->type) == nullptr) continue;
      const CellKindInfo& kind = kindOf(*block.type);
      const int dimension = kind.dimension;
      if (kinds[dimension] != nullptr && kinds[dimension] != &kind) return false;
      const bool first = kinds[dimension] == nullptr;
      kinds[dimension] = &kind;
      records[dimension] += block.count;
      lowest[dimension] = first ? block.firstTag : std::min(lowest[dimension], block.firstTag);
      highest[dimension] = first ? block.lastTag : std::max(highest[dimension], block.lastTag);
    }
    for (int dimension = 0; dimension <= 3; ++dimension) {
      if (kinds[dimension] == nullptr) continue;
      if (highest[dimension] < lowest[dimension] ||
          static_cast<unsigned long long>(highest[dimension] - lowest[dimension]) + 1 !=
              static_cast<unsigned long long>(records[dimension]))
        return false;
    }
    for (int dimension = 0; dimension <= 3; ++dimension) {
      if (kinds[dimension] == nullptr) continue;
      const auto count = static_cast<std::size_t>(records[dimension]);
      places[dimension].emplace(lowest[dimension], count);
      collectors_[dimension].extend(*kinds[dimension], count, true);
    }
    return true;
  }

  template <typename Source>
  void readElements41(Source& in) {
    if constexpr (std::is_same_v<Source, BinarySource>) {
      if (readElementBlocksInParallel(in)) return requireDistinctElementTags(in);
    } else {
      if (readTextElementBlocksPlaced(in)) return;
    }
    const long long blocks = in.size({"number of entity blocks", -1, "$Elements"});
    const long long count = in.size({"number of elements", -1, "$Elements"});
    const std::size_t countOffset = in.lastOffset();
    in.size({"smallest element tag", -1, "$Elements"});
    in.size({"largest element tag", -1, "$Elements"});
    // Every element has a tag and a node at least.
    if (!in.holds(count, 2, 0, 0))
      in.fail(countOffset, "a number of elements that the file holds", std::to_string(count));
    elementsAnnounced_ = static_cast<std::size_t>(count);
    if (!in.holds(blocks, 1, 3, 0))
      in.fail(in.lastOffset(), "a number of element blocks that the file holds",
              std::to_string(blocks));
    long long read = 0;
    for (long long block = 0; block < blocks; ++block) {
      const int dimension = in.integer({"entity dimension", -1, "element block", block + 1});
      const int entity = in.integer({"entity tag", -1, "element block", block + 1});
      const ElementType& type =
          knownType(in, in.integer({"element type", -1, "element block", block + 1}));
      const std::size_t typeOffset = in.lastOffset();
      const long long inBlock = in.size({"number of elements", -1, "element block", block + 1});
      requireBlockCount(in, inBlock, count - read, "elements",
                        in.holds(inBlock, 1 + type.nodes, 0, 0));
      readElementBlock41(in, type, typeOffset, regionOf(dimension, entity), inBlock);
      read += inBlock;
    }
    if (read != count)
      in.fail(in.lastOffset(), std::to_string(count) + " elements, as the section announces",
              std::to_string(read) + " in its blocks");
    requireDistinctElementTags(in);
  }

  template <typename Source>
  void readElementBlock41(Source& in, const ElementType& type, std::size_t typeOffset,
                          std::int32_t region, long long count) {
    CellCollector* const cells = collectorFor(type.type);
    if (cells == nullptr) {
      for (long long i = 0; i < count * (1 + type.nodes); ++i) in.size({"node tag", -1, type.name});
      mesh_.skippedCells[type.name] += count;
      return;
    }
    cells->begin(in, kindOf(type), typeOffset);
    reserveCells(*cells, count);
    const long long arrived = arrivedRecords(in, count, 1 + type.nodes, 0, 0);
    const std::size_t first = cells->grow(static_cast<std::size_t>(arrived));
    if (arrived > 0)
      elementRuns_[kindOf(type).dimension].push_back(
          {first, in.position(), in.stride(1 + static_cast<std::size_t>(type.nodes))});
    in.records(arrived, 1 + type.nodes, [&](auto& part, long long i) {
      std::int32_t ids[kMaxCellNodes];
      long long record[1 + kMaxCellNodes];
      record[0] = 0;  // set by sizes(), which the compiler cannot see through
      part.sizes(record, 1 + type.nodes, {"element tag or node tag", -1, type.name});
      for (int k = 0; k < type.nodes; ++k) ids[k] = nodeId(part, record[1 + k], record[0]);
      cells->set(first + static_cast<std::size_t>(i), record[0], region, ids);
    });
    cells->endBlock();
    requireArrived(arrived, count);
  }

  template <typename Source>
  void readElements22() {
    const long long count = textPart().size({"number of elements", -1, "$Elements"});
    const std::size_t countOffset = in_.lastTokenOffset();
    inPart<Source>([&](Source& in) { readElementRecords22(in, count, countOffset); },
                   "$EndElements");
  }

  // The count is text, so it is refused where it stands, also in a binary file.
  void requireElementCount22(bool held, long long count, std::size_t countOffset) {
    if (!held)
      in_.failAt(countOffset, "a number of elements that the file holds", std::to_string(count));
    elementsAnnounced_ = static_cast<std::size_t>(count);
  }

  // A record: tag, type, number of tags, the tags (physical, elementary, ...), the node tags.
  void readElementRecords22(TextSource& in, long long count, std::size_t countOffset) {
    requireElementCount22(in.holds(count, 0, 4, 0), count, countOffset);
    if (readElementRecords22InParallel(in, count)) return;
    for (long long i = 0; i < count; ++i) addElement22(in, readElementHead22(in, i));
  }

  // What a record of 2.2's ASCII $Elements says before its node tags.
  struct ElementHead22 {
    int tag;
    const ElementType* type;
    std::size_t typeOffset;
    std::int32_t region;
  };

  ElementHead22 readElementHead22(TextSource& in, long long index) const {
    const int tag = in.integer({"element tag", -1, "element", index + 1});
    const ElementType& type = knownType(in, in.integer({"element type", -1, "element", tag}));
    const std::size_t typeOffset = in.lastOffset();
    const int tagCount = in.integer({"number of tags", -1, "element", tag});
    if (tagCount < 0 || !in.holds(tagCount, 0, 1, 0))
      in.fail(in.lastOffset(), "a number of tags that the file holds", std::to_string(tagCount));
    int tags[2] = {0, 0};
    for (int k = 0; k < tagCount; ++k) {
      const int value = in.integer({"tag", k + 1, "element", tag});
      if (k < 2) tags[k] = value;
    }
    return {tag, &type, typeOffset, tags[0] != 0 ? physicalGroupOf(tags[0]) : tags[1]};
  }

  // The node tags of a record, as node ids into `ids`; only read where `ids` is null.
  void readElementNodes22(TextSource& in, const ElementHead22& head, std::int32_t* ids) const {
    for (int k = 0; k < head.type->nodes; ++k) {
      const int tag = in.integer({"node tag", k + 1, "element", head.tag});
      if (ids != nullptr) ids[k] = nodeId(in, tag, head.tag);
    }
  }

  void addElement22(TextSource& in, const ElementHead22& head) {
    CellCollector* const cells = collectorFor(head.type->type);
    if (cells == nullptr) {
      readElementNodes22(in, head, nullptr);
      ++mesh_.skippedCells[head.type->name];
      return;
    }
    cells->begin(in, kindOf(*head.type), head.typeOffset);
    reserveCells(*cells, 1);
    std::int32_t ids[kMaxCellNodes];
    readElementNodes22(in, head, ids);
    cells->add(head.tag, head.region, ids);
  }

  // The table of an element type and its kind (none for a type that the mesh does not hold),
  // looked up again only where the type changes: records come in runs of one type.
  struct TableOfType {
    const ElementType* type = nullptr;
    CellCollector* cells = nullptr;
    const CellKindInfo* kind = nullptr;
  };
  const TableOfType& tableOf(const ElementType* type, TableOfType& last) {
    if (last.type == type) return last;
    last.type = type;
    last.cells = collectorFor(type->type);
    last.kind = last.cells != nullptr ? &kindOf(*type) : nullptr;
    return last;
  }

  // What a part of 2.2's ASCII $Elements holds, found by a first pass over it.
  struct ElementPart22 {
    std::size_t start = 0;  // the offset of its first record
    long long records = 0;
    std::size_t lastToken = 0;
    const CellKindInfo* kinds[4] = {};
    std::size_t inTable[4] = {};
    TagSpan spans[4];
    std::map<std::string, long long> skipped;
    std::size_t destination[4] = {};  // its first record's place in each table
  };

  // 2.2's ASCII $Elements, whose records differ in length, read in parts of the text side by
  // side: a part starts with the first line that begins at or behind a chunk boundary (gmsh and
  // our writer put a record on a line). A first pass counts each part's records by table, and
  // the last of them must end where the next part starts, so that the parts hold the records
  // that a serial read finds; then each part reads its records again, straight to their places
  // in file order behind those of the parts before. Gives false, having kept nothing, on one
  // thread, for a stream, for a table of several kinds, for parts that do not meet and for any
  // fault: the record-by-record path then reads the section and reports where it stands.
  bool readElementRecords22InParallel(TextSource& source, long long count) {
    MeshTokenizer& in = source.tokenizer();
    const std::size_t start = in.position();
    const std::size_t lastToken = in.lastTokenOffset();
    const std::string_view text = in.text();
    if (open_ || count == 0 || !collectorsEmpty() || threadCount() == 1 ||
        text.size() - start < 2 * TextChunks::chunkBytes())
      return false;
    const std::size_t end = text.find("$EndElements", start);
    if (end == std::string_view::npos) return false;
    in.atEnd();  // to the first record
    std::vector<ElementPart22> parts = elementParts22(in, in.position(), end);
    try {
      if (countElementParts22(in, parts, end, count)) {
        readElementParts22(in, parts);
        for (const ElementPart22& part : parts) {
          for (const auto& [name, cells] : part.skipped) mesh_.skippedCells[name] += cells;
        }
        in.resumeAt(end, parts.back().lastToken);
        return true;
      }
    } catch (const MeshFormatError&) {
    } catch (const NoPlace&) {
    }
    clearCollectors();
    in.resumeAt(start, lastToken);
    return false;
  }

  // A part from the first record, then one from every chunk boundary before `end` on.
  static std::vector<ElementPart22> elementParts22(MeshTokenizer& in, std::size_t first,
                                                   std::size_t end) {
    const TextChunks& chunks = in.chunks();
    std::vector<ElementPart22> parts(1);
    parts[0].start = first;
    for (std::uint64_t token = chunks.nextChunkStart(chunks.tokensBefore(first));
         token < chunks.tokens(); token = chunks.nextChunkStart(token)) {
      const std::size_t boundary = chunks.offsetOfToken(token);
      if (boundary >= end) break;
      const std::size_t line = firstTokenOfALine(in.text(), boundary, end);
      if (line >= end || line <= parts.back().start) continue;
      parts.emplace_back();
      parts.back().start = line;
    }
    return parts;
  }

  // The first token at or behind `at`, a token's start, that has only blanks before it on its
  // line; `end` if none comes before it.
  static std::size_t firstTokenOfALine(std::string_view text, std::size_t at, std::size_t end) {
    const auto sameLineBlank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    std::size_t before = at;
    while (before > 0 && sameLineBlank(text[before - 1])) --before;
    if (before == 0 || text[before - 1] == '\n') return at;
    std::size_t next = text.find('\n', at);
    if (next == std::string_view::npos || next >= end) return end;
    while (next < end && (sameLineBlank(text[next]) || text[next] == '\n')) ++next;
    return next;
  }

  // The first pass: the records of every part, by table; true where the parts meet, hold
  // `count` records and tables of one kind each, whose room is then made.
  bool countElementParts22(MeshTokenizer& in, std::vector<ElementPart22>& parts, std::size_t end,
                           long long count) {
    const TextChunks& chunks = in.chunks();
    parallel::forEachChunk(parts.size(), 1, [&](std::size_t, std::size_t, std::size_t p) {
      ElementPart22& part = parts[p];
      const std::size_t stop = p + 1 < parts.size() ? parts[p + 1].start : end;
      MeshTokenizer piece(in, part.start, chunks.originBefore(part.start));
      TextSource records(piece, false);
      TableOfType last;
      while (!piece.atEnd() && piece.position() < stop) {
        const ElementHead22 head = readElementHead22(records, part.records);
        readElementNodes22(records, head, nullptr);
        ++part.records;
        const TableOfType& table = tableOf(head.type, last);
        if (table.cells == nullptr) {
          ++part.skipped[head.type->name];
          continue;
        }
        const int dimension = table.kind->dimension;
        const CellKindInfo*& tableKind = part.kinds[dimension];
        if (head.tag < 0 || (tableKind != nullptr && tableKind != table.kind)) throw NoPlace();
        tableKind = table.kind;
        ++part.inTable[dimension];
        part.spans[dimension].add(static_cast<std::uint64_t>(head.tag));
      }
      // A record that runs past the next part's start: the parts do not meet.
      if (piece.position() != stop) throw NoPlace();
      part.lastToken = piece.lastTokenOffset();
    });
    const CellKindInfo* kinds[4] = {};
    std::size_t records[4] = {};
    TagSpan spans[4];
    long long total = 0;
    for (ElementPart22& part : parts) {
      total += part.records;
      for (int dimension = 0; dimension <= 3; ++dimension) {
        if (part.kinds[dimension] == nullptr) continue;
        if (kinds[dimension] != nullptr && kinds[dimension] != part.kinds[dimension]) return false;
        kinds[dimension] = part.kinds[dimension];
        part.destination[dimension] = records[dimension];
        records[dimension] += part.inTable[dimension];
        spans[dimension] = TagSpan::combine(spans[dimension], part.spans[dimension]);
      }
    }
    if (total != count) return false;
    for (int dimension = 0; dimension <= 3; ++dimension) {
      if (kinds[dimension] != nullptr)
        collectors_[dimension].extend(*kinds[dimension], records[dimension],
                                      spans[dimension].ascending);
    }
    return true;
  }

  // The second pass: every part's records to their places.
  void readElementParts22(MeshTokenizer& in, const std::vector<ElementPart22>& parts) {
    const TextChunks& chunks = in.chunks();
    parallel::ProgressReport* const report =
        in.report() != nullptr && in.report()->listened() ? in.report() : nullptr;
    parallel::forEachChunk(parts.size(), 1, [&](std::size_t, std::size_t, std::size_t p) {
      const ElementPart22& part = parts[p];
      MeshTokenizer piece(in, part.start, chunks.originBefore(part.start));
      TextSource records(piece, false);
      std::size_t places[4];
      std::copy(std::begin(part.destination), std::end(part.destination), places);
      TableOfType last;
      for (long long r = 0; r < part.records; ++r) {
        const ElementHead22 head = readElementHead22(records, r);
        const TableOfType& table = tableOf(head.type, last);
        if (table.cells == nullptr) {
          readElementNodes22(records, head, nullptr);
          continue;
        }
        std::int32_t ids[kMaxCellNodes];
        readElementNodes22(records, head, ids);
        table.cells->set(places[table.kind->dimension]++, head.tag, head.region, ids);
      }
      if (report != nullptr) report->add(piece.position() - part.start);
    });
  }

  // Blocks of records of one type: a header (type, count, number of tags), then the records,
  // each its tag, its tags and its node tags. Every record holds its tag and a node at least.
  void readElementRecords22(BinarySource& in, long long count, std::size_t countOffset) {
    requireElementCount22(in.holds(count, 0, 2, 0), count, countOffset);
    if (readElementBlocks22InParallel(in, count)) return;
    long long read = 0;
    while (read < count) {
      const ElementType& type =
          knownType(in, in.integer({"element type", -1, "element", read + 1}));
      const std::size_t typeOffset = in.lastOffset();
      const int inBlock = in.integer({"number of elements", -1, "element block"});
      const int tagCount = in.integer({"number of tags", -1, "element block"});
      if (inBlock <= 0 || inBlock > count - read || tagCount < 0 ||
          !in.holds(inBlock, 0, 1LL + tagCount + type.nodes, 0))
        in.fail(in.lastOffset(),
                "a block of 1 to " + std::to_string(count - read) +
                    " elements (the section's count less those before) that the file holds",
                std::to_string(inBlock) + " elements of " + std::to_string(tagCount) + " tags");
      // A record: its tag, its tags, its node tags, all ints. Counted in size_t, which cannot
      // overflow for any int tag count.
      const auto tags = static_cast<std::size_t>(tagCount);
      const std::size_t width = 1 + tags + static_cast<std::size_t>(type.nodes);
      CellCollector* const cells = collectorFor(type.type);
      if (cells != nullptr) {
        cells->begin(in, kindOf(type), typeOffset);
        reserveCells(*cells, inBlock);
      } else {
        mesh_.skippedCells[type.name] += inBlock;
      }
      std::int32_t ids[kMaxCellNodes];
      for (int i = 0; i < inBlock; ++i) {
        const char* const record =
            in.integers(width, {"element record", -1, "element", read + i + 1});
        if (cells == nullptr) continue;
        const std::int32_t tag = in.intAt(record, 0);
        const std::int32_t physical = tags > 0 ? in.intAt(record, 1) : 0;
        const std::int32_t entity = tags > 1 ? in.intAt(record, 2) : 0;
        for (int k = 0; k < type.nodes; ++k)
          ids[k] = nodeId(in, in.intAt(record, 1 + tags + static_cast<std::size_t>(k)), tag);
        cells->add(tag, physical != 0 ? physicalGroupOf(physical) : entity, ids);
      }
      read += inBlock;
    }
  }

  // 2.2's binary $Elements decoded in parallel chunks as 4.1's are: the block headers first, then
  // the records of every block straight to their places. Gives false, having read nothing, where
  // 4.1's does, and for a negative tag: the record-by-record path then reads the section.
  bool readElementBlocks22InParallel(BinarySource& in, long long count) {
    if (open_ || !collectorsEmpty()) return false;
    const BinaryWords words = in.rest();
    std::vector<ElementBlock> blocks;
    std::map<std::string, long long> skipped;
    std::size_t at = 0;
    long long read = 0;
    while (read < count) {
      if (!words.fits(at, 1, 12)) return false;
      const ElementType* const type = msh::elementType(words.integer(at));
      const std::int32_t inBlock = words.integer(at + 4);
      const std::int32_t tags = words.integer(at + 8);
      at += 12;
      if (type == nullptr || inBlock <= 0 || inBlock > count - read || tags < 0) return false;
      const std::size_t recordBytes =
          4 * (1 + static_cast<std::size_t>(tags) + static_cast<std::size_t>(type->nodes));
      if (!words.fits(at, static_cast<std::uint64_t>(inBlock), recordBytes)) return false;
      const auto records = static_cast<std::size_t>(inBlock);
      if (collectorFor(type->type) == nullptr)
        skipped[type->name] += inBlock;
      else if (fewBlocks(blocks.size() + 1, static_cast<unsigned long long>(count)))
        blocks.push_back({type, 0, records, at, recordBytes, tags});
      else
        return false;
      at += records * recordBytes;
      read += inBlock;
    }
    std::optional<TagPlaces> places[4];
    if (!placeElementBlocks(words, blocks, places)) return false;

    return placeRecords(
        in, blocks, skipped, at,
        [words, idOf = nodeTags_.translation()](const ElementBlock& block, std::size_t record,
                                                std::size_t k) {
          const auto tags = static_cast<std::size_t>(block.tags);
          return idOf(words.integer(record + 4 * (1 + tags + k)));
        },
        [words](const ElementBlock& block, std::size_t record) {
          const std::int32_t physical = block.tags > 0 ? words.integer(record + 4) : 0;
          const std::int32_t entity = block.tags > 1 ? words.integer(record + 8) : 0;
          return TaggedRecord{words.integer(record),
                              physical != 0 ? physicalGroupOf(physical) : entity};
        });
  }

  template <typename Source>
  const ElementType& knownType(const Source& in, int number) const {
    const ElementType* const type = msh::elementType(number);
    if (type == nullptr)
      in.fail(in.lastOffset(), "an element type that gmsh defines", std::to_string(number));
    return *type;
  }

  static const CellKindInfo& kindOf(const ElementType& type) {
    return cellKind(*cellKindFromGmsh(type.type));
  }

  template <typename Source>
  std::int32_t nodeId(const Source& in, long long tag, long long element) const {
    const std::int32_t id = nodeTags_.idOf(tag);
    if (id == 0)
      in.fail(in.lastOffset(), "the tag of a node of the $Nodes section",
              "node tag " + std::to_string(tag) + " in element " + std::to_string(element));
    return id;
  }

  // The collector of the cells of gmsh's `type`, with their kind; nothing for a type of an order
  // or kind that the mesh does not hold.
  CellCollector* collectorFor(int type) {
    const std::optional<CellKind> kind = cellKindFromGmsh(type);
    if (!kind) return nullptr;
    return &collectors_[cellKind(*kind).dimension];
  }

  // 4.1: the first physical tag of the entity, or the entity's own tag when it has none.
  std::int32_t regionOf(int dimension, int entity) const {
    const auto found = physicalOfEntity_.find({dimension, entity});
    return found != physicalOfEntity_.end() ? found->second : entity;
  }

  // Of a block of `count` records of the given numbers, those that a stream's bytes so far can
  // hold, for the room that is made for them; all of a file's, whose counts were checked
  // against it. requireArrived() then waits for the rest of a stream's block.
  template <typename Source>
  long long arrivedRecords(const Source& in, long long count, long long sizes, long long integers,
                           long long reals) const {
    return open_ ? in.recordsThatFit(count, sizes, integers, reals) : count;
  }
  void requireArrived(long long arrived, long long count) const {
    if (arrived < count) throw ArrivedBytesEnd();
  }

  // Room for `count` more cells, and at first for all the section announces; none by a count of
  // a stream, whose records may never come.
  void reserveCells(CellCollector& cells, long long count) const {
    if (!open_) cells.reserve(static_cast<std::size_t>(count), elementsAnnounced_);
  }

  void skipSection(std::string_view section) {
    const std::size_t sectionOffset = in_.lastTokenOffset();
    const std::string end = "\n$End" + std::string(section.substr(1));
    const std::size_t found = in_.text().find(end, in_.position());
    if (found == std::string_view::npos && open_) throw ArrivedBytesEnd();
    if (found == std::string_view::npos)
      in_.failAt(sectionOffset, end.substr(1) + " to close " + std::string(section), "end of file");
    in_.seek(found + end.size());
  }

  void expectWord(const char* word) {
    const std::string_view found = in_.readWord({word});
    if (found != word) in_.failAt(in_.lastTokenOffset(), word, quoted(found));
  }

  std::size_t afterLineEnd() const {
    if (open_ && in_.text().find_first_not_of(" \r", in_.position()) == std::string_view::npos)
      throw ArrivedBytesEnd();
    return binaryDataStart(in_);
  }
  TextSource textPart() const { return TextSource(in_, open_); }
  template <typename Source>
  Source part() const {
    if constexpr (std::is_same_v<Source, BinarySource>)
      return binaryPart();
    else
      return textPart();
  }
  BinarySource binaryPart() const {
    return BinarySource(in_, afterLineEnd(), swapBytes_, sizeBytes_, open_);
  }

  MeshTokenizer& in_;
  const bool open_;
  Mesh mesh_;
  Version version_ = Version::V41;
  bool swapBytes_ = false;
  int sizeBytes_ = 8;
  bool nodesRead_ = false;
  std::size_t elementsAnnounced_ = 0;
  std::map<std::pair<int, int>, std::int32_t> physicalOfEntity_;
  NodeTagIndex nodeTags_;
  std::vector<TagRun> tagRuns_;
  std::vector<TagRun> elementRuns_[4];  // of each table, for requireDistinctElementTags()
  // The layout of $Elements found while $Nodes was decoded, for the section that starts there.
  std::unique_ptr<ElementLayout> elementsBehindNodes_;
  CellCollector collectors_[4] = {CellCollector(0), CellCollector(1), CellCollector(2),
                                  CellCollector(3)};
};

// The first chunk of a file must hold $MeshFormat and a valid header; then an ASCII file must be
// text throughout, and a binary one must go on with a section. A binary file holds any byte, so
// the sections of a stream are read as they arrive: each time the bytes so far have doubled, the
// reader goes through them as far as they reach, and an error in them ends the read there. So a
// stream is read at most about twice as far as its first error, and no count of it reserves
// anything before its records have come.
class MshContentCheck : public MeshText::ContentCheck {
 public:
  void firstChunk(const std::string& fileName, std::string_view head, bool complete) override {
    // A file shorter than a chunk is read whole by the reader itself, which says what is wrong.
    if (!complete) readsHeader(fileName, head);
  }
  void arrived(const std::string& fileName, std::string_view text, std::size_t from,
               bool complete) override {
    if (!headerRead_) {
      if (complete || text.size() < MeshText::kChunk) return;
      const Header header = readsHeader(fileName, text.substr(0, MeshText::kChunk));
      ascii_ = !header.binary;
      headerEnd_ = header.end;
      headerRead_ = true;
      from = 0;
    }
    if (ascii_)
      requireMeshText(fileName, text, from);
    else
      requireSectionStart(fileName, text);
    if (complete || text.size() < nextLook_) return;
    readArrivedMsh(fileName, text);
    nextLook_ = 2 * text.size();
  }

 private:
  struct Header {
    bool binary;
    std::size_t end;  // the offset behind $EndMeshFormat
  };

  static Header readsHeader(const std::string& fileName, std::string_view head) {
    MeshTokenizer in(fileName, std::string(head));
    const bool binary = MshReader(in).readHeader();
    return {binary, in.position()};
  }

  // Behind the header of a binary stream, a section (its name begins with $) must follow: a
  // valid header followed by zeros or random bytes ends there.
  void requireSectionStart(const std::string& fileName, std::string_view text) {
    if (sectionSeen_) return;
    const std::size_t at = text.find_first_not_of(" \t\r\n", headerEnd_);
    if (at == std::string_view::npos) return;
    if (text[at] != '$') {
      const TextPosition position = positionInText(text, at);
      throw MeshFormatError(fileName, position.line, position.column, "a section such as $Nodes",
                            quotedToken(text.substr(at, 1)));
    }
    sectionSeen_ = true;
  }

  bool headerRead_ = false;
  bool ascii_ = false;
  bool sectionSeen_ = false;
  std::size_t headerEnd_ = 0;
  std::size_t nextLook_ = MeshText::kChunk;
};

}  // namespace

// The bytes end where a stream's delivery stopped for now: an error found at their end may be no
// error of the file (the rest of a token or of a record is still to come), and is looked at again
// once more has come. No number or keyword is as long as kLongestToken: a token that long (a run
// of zeros, say) is refused where it stands.
void readArrivedMsh(const std::string& fileName, std::string_view arrived) {
  constexpr std::size_t kLongestToken = 4096;
  MeshTokenizer in(fileName, MeshText::borrowing(arrived));
  try {
    MshReader(in, true).read();
  } catch (const ArrivedBytesEnd&) {
  } catch (const MeshFormatError&) {
    const bool atEnd = in.position() == arrived.size();
    if (!atEnd || arrived.size() - in.lastTokenOffset() >= kLongestToken) throw;
  }
}

Mesh readMsh(const std::string& path, const ReadOptions& options) {
  MshContentCheck check;
  MeshTokenizer tokenizer(path, MeshText::fromFile(path, check));
  parallel::ProgressReport report(options.progress, tokenizer.text().size());
  tokenizer.reportTo(&report);
  Mesh mesh = MshReader(tokenizer).read();
  report.finish();
  return mesh;
}

Mesh readMsh(const std::string& path) {
  return readMsh(path, {});
}

}  // namespace meshprobe
