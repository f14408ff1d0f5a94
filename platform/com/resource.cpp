/*
 * Reads resources stored in an ELF file's .qelres section. File opens the path and bounds every
 * read by the size it saw at open. ResourceSection finds the section by name through the section
 * headers and their name table. Entries walks the section's records with Reader, and Resource
 * picks the first record matching a type and id. The public functions run all of this inside
 * Guarded, which turns a Failed or an out-of-memory error into nullopt plus a message.
 */
#include "com/resource.h"

#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string_view>

#include "qel/unique_fd.h"

namespace comrt {

namespace {

constexpr std::string_view kSection = ".qelres";
// The section starts with these eight bytes, followed by a 32-bit record count.
constexpr std::string_view kMagic = "QELRES01";

// No resource section nor type library file comes near this; anything larger is
// refused by its size before a byte of it is read.
constexpr uint64_t kLargestRead = 16 << 20;

// Thrown by each check in this file; Guarded copies why into the caller's error string.
struct Failed {
  std::string why;
};

// An ordinary file, opened without blocking (a FIFO would wait for a writer) and
// refused unless it is one: devices and FIFOs can give bytes without end.
class File {
 public:
  explicit File(const std::string& path)
      : path_(path), fd_(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)) {
    if (!fd_) throw Failed{path + ": " + std::strerror(errno)};
    struct stat st {};
    // size_ is taken once here, and every Read is bounded by it, so a file that grows later is
    // never read past this size.
    if (fstat(fd_.get(), &st) != 0 || !S_ISREG(st.st_mode)) throw Failed{path + ": not a regular file"};
    size_ = static_cast<uint64_t>(st.st_size);
  }

  const std::string& path() const { return path_; }

  // Exactly size bytes at offset, which must lie inside the file.
  std::vector<uint8_t> Read(uint64_t offset, uint64_t size, const char* what) const {
    // offset is checked first, so size_ - offset cannot wrap, and offset + size is never computed
    // unchecked. For example, offset 10 with size near UINT64_MAX fails here instead of
    // overflowing.
    if (offset > size_ || size > size_ - offset) throw Failed{std::string(what) + " lies outside the file"};
    // Only a span already inside the file gets here, so a huge file is refused by size before any
    // allocation; the message prints 16 MiB.
    if (size > kLargestRead) {
      throw Failed{path_ + ": " + what + " is larger than " + std::to_string(kLargestRead >> 20) + " MiB"};
    }
    std::vector<uint8_t> bytes(size);
    uint64_t done = 0;
    while (done < size) {
      // pread may return fewer bytes than asked, so the loop continues from done. EINTR retries,
      // while 0 (the file shrank) or any other error fails.
      const ssize_t n = pread(fd_.get(), bytes.data() + done, size - done, static_cast<off_t>(offset + done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) throw Failed{std::string("cannot read ") + what};
      done += static_cast<uint64_t>(n);
    }
    return bytes;
  }

  std::vector<uint8_t> ReadAll() const { return Read(0, size_, "the file"); }

  template <typename T>
  T ReadRecord(uint64_t offset, const char* what) const {
    const std::vector<uint8_t> bytes = Read(offset, sizeof(T), what);
    T record;
    // memcpy avoids any alignment demand on the vector's bytes.
    std::memcpy(&record, bytes.data(), sizeof(T));
    return record;
  }

  bool IsElf() const {
    // The size test comes first, so a file shorter than the magic counts as not ELF instead of
    // failing the read.
    return size_ >= SELFMAG && std::memcmp(Read(0, SELFMAG, "the ELF magic").data(), ELFMAG, SELFMAG) == 0;
  }

 private:
  std::string path_;
  qel::UniqueFd fd_;
  uint64_t size_ = 0;
};

Elf64_Shdr SectionHeader(const File& file, const Elf64_Ehdr& header, uint64_t index) {
  // Each header is 64 bytes. For example, index 3 with e_shoff 0x1000 reads at 0x10C0, and an
  // offset outside the file fails in Read.
  return file.ReadRecord<Elf64_Shdr>(header.e_shoff + index * sizeof(Elf64_Shdr), "a section header");
}

// The contents of the .qelres section, found by name through the section headers.
std::vector<uint8_t> ResourceSection(const File& file) {
  const std::string& path = file.path();
  const auto header = file.ReadRecord<Elf64_Ehdr>(0, "the ELF header");
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0) throw Failed{path + " is not an ELF file"};
  if (header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_ident[EI_DATA] != ELFDATA2LSB) {
    throw Failed{path + " is not a 64-bit little-endian ELF file"};
  }
  // ReadRecord steps by sizeof(Elf64_Shdr), so a different entry size would read misaligned
  // headers.
  if (header.e_shoff == 0 || header.e_shentsize != sizeof(Elf64_Shdr)) throw Failed{path + " has no section headers"};
  // Counts too large for the header are kept in the first section header.
  uint64_t count = header.e_shnum;
  uint64_t names_index = header.e_shstrndx;
  if (count == 0 || names_index == SHN_XINDEX) {
    const Elf64_Shdr first = SectionHeader(file, header, 0);
    if (count == 0) count = first.sh_size;
    if (names_index == SHN_XINDEX) names_index = first.sh_link;
  }
  // This also rejects a count of 0 left by a first header whose sh_size is 0.
  if (names_index >= count) throw Failed{path + " has no section names"};
  const Elf64_Shdr names_header = SectionHeader(file, header, names_index);
  // This is the string table that each section's sh_name indexes into.
  const std::vector<uint8_t> names = file.Read(names_header.sh_offset, names_header.sh_size, "the section names");
  for (uint64_t i = 0; i < count; ++i) {
    const Elf64_Shdr section = SectionHeader(file, header, i);
    if (section.sh_name >= names.size()) continue;
    const auto* name = reinterpret_cast<const char*>(names.data() + section.sh_name);
    // strnlen stops at the table's end, so a name with no terminating zero is never read past the
    // table.
    if (std::string_view(name, strnlen(name, names.size() - section.sh_name)) != kSection) continue;
    // A NOBITS section has no bytes in the file. Only the first section with this name is tried,
    // so the search ends in the no-resources failure.
    if (section.sh_type == SHT_NOBITS) break;
    return file.Read(section.sh_offset, section.sh_size, "the resource section");
  }
  throw Failed{path + " carries no resources"};
}

// Reads the section's records in turn, each bounded by the section's end.
class Reader {
 public:
  explicit Reader(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}

  uint32_t Number() {
    const uint8_t* p = Take(4);
    // The four bytes form a little-endian value, so 01 02 00 00 gives 513. p[3] is widened before
    // the shift so that << 24 does not go into int's sign bit.
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
  }
  // The view points into the section's vector and stays valid only while that vector lives.
  std::string_view Bytes(uint32_t size) { return {reinterpret_cast<const char*>(Take(size)), size}; }
  size_t position() const { return position_; }

 private:
  const uint8_t* Take(size_t size) {
    // The test compares size with the bytes left, so position_ + size cannot overflow, and
    // position_ never passes the end.
    if (size > bytes_.size() - position_) throw Failed{"the resource section is cut short"};
    const uint8_t* p = bytes_.data() + position_;
    position_ += size;
    return p;
  }

  // Held by reference, so a Reader must not outlive the vector it reads.
  const std::vector<uint8_t>& bytes_;
  size_t position_ = 0;
};

struct Entry {
  ResourceInfo info;
  // Where the resource's bytes start inside the section.
  size_t offset;
};

std::vector<Entry> Entries(const std::vector<uint8_t>& section) {
  Reader reader(section);
  if (reader.Bytes(static_cast<uint32_t>(kMagic.size())) != kMagic) throw Failed{"unknown resource section format"};
  const uint32_t count = reader.Number();
  std::vector<Entry> entries;
  // Each record is: type number, name length, name, id, language and size, followed by size bytes
  // of data.
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t number = reader.Number();
    const std::string_view name = reader.Bytes(reader.Number());
    const uint32_t id = reader.Number();
    const uint32_t language = reader.Number();
    const uint32_t size = reader.Number();
    const size_t offset = reader.position();
    // Skipping the data checks that it lies inside the section, which keeps Resource's later slice
    // by offset and size in bounds.
    reader.Bytes(size);
    // An empty name means the type is known by its number.
    ResourceType type = name.empty() ? ResourceType(number) : ResourceType(std::string(name));
    entries.push_back({{std::move(type), id, language, size}, offset});
  }
  return entries;
}

template <typename Body>
auto Guarded(std::string* error, Body body) -> decltype(body()) {
  try {
    return body();
  } catch (const Failed& failed) {
    if (error != nullptr) *error = failed.why;
  } catch (const std::bad_alloc&) {
    if (error != nullptr) *error = "out of memory";
  }
  return std::nullopt;
}

bool SameType(const ResourceType& a, const ResourceType& b) {
  // A named type never matches a numbered one. Names compare without regard to case, so "Typelib"
  // matches "TYPELIB". The unsigned char cast keeps tolower defined for bytes above 127.
  if (a.name.empty() != b.name.empty()) return false;
  if (a.name.empty()) return a.number == b.number;
  return a.name.size() == b.name.size() &&
         std::equal(a.name.begin(), a.name.end(), b.name.begin(),
                    [](char x, char y) { return std::tolower(static_cast<unsigned char>(x)) ==
                                                std::tolower(static_cast<unsigned char>(y)); });
}

// The bytes of the resource of that type and id in the file's resource section.
std::vector<uint8_t> Resource(const File& file, const ResourceType& type, uint32_t id) {
  // Each call reads and parses the whole section again. When ids repeat, the first matching record
  // wins.
  const std::vector<uint8_t> section = ResourceSection(file);
  for (const Entry& entry : Entries(section)) {
    if (entry.info.id == id && SameType(entry.info.type, type)) {
      // The slice is in bounds because Entries already consumed these bytes inside the section.
      return std::vector<uint8_t>(section.begin() + static_cast<ptrdiff_t>(entry.offset),
                                  section.begin() + static_cast<ptrdiff_t>(entry.offset + entry.info.size));
    }
  }
  throw Failed{file.path() + " has no resource " + (type.name.empty() ? std::to_string(type.number) : type.name) +
               " " + std::to_string(id)};
}

}  // namespace

std::optional<std::vector<uint8_t>> ReadResource(const std::string& path, const ResourceType& type, uint32_t id,
                                                 std::string* error) {
  // The File temporary stays open until Resource returns.
  return Guarded(error, [&]() -> std::optional<std::vector<uint8_t>> { return Resource(File(path), type, id); });
}

std::optional<std::vector<uint8_t>> ReadResourceOrFile(const std::string& path, const ResourceType& type, uint32_t id,
                                                       std::string* error) {
  return Guarded(error, [&]() -> std::optional<std::vector<uint8_t>> {
    const File file(path);
    // A file that is not ELF is returned whole, still subject to the kLargestRead limit.
    return file.IsElf() ? Resource(file, type, id) : file.ReadAll();
  });
}

std::optional<std::vector<ResourceInfo>> ListResources(const std::string& path, std::string* error) {
  return Guarded(error, [&]() -> std::optional<std::vector<ResourceInfo>> {
    std::vector<ResourceInfo> list;
    // Each info is moved out of the temporary entry list.
    for (Entry& entry : Entries(ResourceSection(File(path)))) list.push_back(std::move(entry.info));
    return list;
  });
}

}  // namespace comrt
