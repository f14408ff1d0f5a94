/*
 * Checks reading embedded resources back from an ELF fixture through comrt::ReadResource and
 * comrt::ListResources. One test reads each resource by type name or number and id, compares it
 * with the bytes the build put in, and then checks the listing. Another test feeds missing
 * resources, unusable paths and hand-patched copies of the fixture, and matches each error text.
 * The last test reads prefix cuts of the fixture. FileBytes and Bytes give the expected contents,
 * and Section finds a section header inside a byte copy so a test can patch it in place.
 */
#include "com/resource.h"

#include <gtest/gtest.h>

#include <elf.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// A file that cannot be opened gives an empty vector, since the stream iterators then read
// nothing.
std::vector<uint8_t> FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// No terminating zero is copied: "ab" gives two bytes.
std::vector<uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

// The ELF file's section header for `name`, found through the section names.
Elf64_Shdr* Section(std::vector<uint8_t>& elf, std::string_view name) {
  Elf64_Ehdr header;
  // Assumes a complete 64-bit ELF image: e_shoff, e_shstrndx and sh_name are used as offsets
  // without checking them against the vector's size.
  std::memcpy(&header, elf.data(), sizeof header);
  auto* sections = reinterpret_cast<Elf64_Shdr*>(elf.data() + header.e_shoff);
  const char* names = reinterpret_cast<const char*>(elf.data() + sections[header.e_shstrndx].sh_offset);
  for (unsigned i = 0; i < header.e_shnum; ++i) {
    // The name-table entry converts to a string_view, so this compares text up to its terminating
    // zero, not pointers.
    if (names + sections[i].sh_name == name) return &sections[i];
  }
  return nullptr;
}

TEST(ResourceTest, ResourcesAddedByTheBuildAreReadBackFromTheFile) {
  struct Case {
    comrt::ResourceType type;
    uint32_t id;
    std::vector<uint8_t> bytes;
  };
  // Both "TYPELIB" and "typelib" must find the same resource, so type names match regardless of
  // letter case.
  const Case cases[] = {
      {"TYPELIB", 1, FileBytes(RESOURCE_SOURCE)},
      {"typelib", 1, FileBytes(RESOURCE_SOURCE)},
      {"_IID_QELRURUZOZ", 1, {0x10, 0, 0, 0, 0x04, 0xff, 0x22, 0xc8, 0x57, 0x7c, 0xb4, 0x42, 0xa1, 0x5e, 0xba, 0xba,
                              0x4b, 0x90, 0x62, 0xdd}},
      {comrt::kVersionResource, 1, Bytes("CompanyName=Qelvar\nFileVersion=1.00.0046\n")},
      {"EMPTY", 7, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type.name + std::to_string(c.type.number));
    std::string error;
    const auto bytes = comrt::ReadResource(RESOURCE_FIXTURE, c.type, c.id, &error);
    ASSERT_TRUE(bytes) << error;
    EXPECT_EQ(*bytes, c.bytes);
  }
  // Keeps the first two cases from passing on a trivially small or unreadable source file.
  ASSERT_GT(FileBytes(RESOURCE_SOURCE).size(), 1000u);

  const auto list = comrt::ListResources(RESOURCE_FIXTURE);
  ASSERT_TRUE(list);
  // Four, not five, because both spellings of TYPELIB name one resource. In case order the version
  // resource is index 2 and the 20-byte entry is index 1.
  ASSERT_EQ(list->size(), 4u);
  EXPECT_EQ((*list)[2].type, comrt::ResourceType(16));
  EXPECT_EQ((*list)[2].language, 1033u);
  EXPECT_EQ((*list)[0].language, 0u);
  EXPECT_EQ((*list)[1].size, 20u);
}

TEST(ResourceTest, AbsentResourcesAndUnfitFilesFailCleanly) {
  const std::string folder = testing::TempDir() + "qelres." + std::to_string(getpid());
  std::filesystem::create_directories(folder);
  const std::vector<uint8_t> fixture = FileBytes(RESOURCE_FIXTURE);
  const auto write = [&](const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::string path = folder + "/" + name;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    return path;
  };
  std::vector<uint8_t> big_endian = fixture;
  // Byte 5 is EI_DATA, and the value 2 marks the file big-endian.
  big_endian[5] = 2;
  std::vector<uint8_t> bad_section_table = fixture;
  bad_section_table[0x28] = 0xff;  // e_shoff far beyond the end
  // Together with the byte at 0x28, this sets the high byte of the little-endian e_shoff, so the
  // section table starts far past the file's end.
  bad_section_table[0x2f] = 0x7f;
  // A resource section of 600 MiB, there in the file (sparsely): refused by its size.
  std::vector<uint8_t> huge_section = fixture;
  Elf64_Shdr* resources = Section(huge_section, ".qelres");
  ASSERT_NE(resources, nullptr);
  resources->sh_size = 600ull << 20;
  const std::string huge = write("huge.so", huge_section);
  // Extending the file keeps the patched section inside it, so the 16 MiB limit refuses it rather
  // than the bounds check. The pointer into huge_section is still valid because the vector was not
  // resized.
  std::filesystem::resize_file(huge, resources->sh_offset + resources->sh_size);

  struct Case {
    std::string path;
    comrt::ResourceType type;
    uint32_t id;
    std::string error;
  };
  // Neither numeric type 1 nor the name "VERSION" finds anything, though the version resource
  // exists under type 16: a type name is not matched against a type number.
  const Case cases[] = {
      {RESOURCE_FIXTURE, "TYPELIB", 2, "has no resource TYPELIB 2"},
      {RESOURCE_FIXTURE, 1u, 1, "has no resource 1 1"},
      {RESOURCE_FIXTURE, "VERSION", 1, "has no resource VERSION 1"},
      {folder + "/missing.so", "TYPELIB", 1, "No such file"},
      {folder, "TYPELIB", 1, "not a regular file"},
      {write("empty.so", {}), "TYPELIB", 1, "outside the file"},
      {write("text.so", Bytes("just some text that is long enough to fill the sixty-four bytes of an ELF header")), "TYPELIB", 1,
       "not an ELF file"},
      {write("big.so", big_endian), "TYPELIB", 1, "not a 64-bit little-endian"},
      {write("table.so", bad_section_table), "TYPELIB", 1, "outside the file"},
      {TEST_PROGRAM, "TYPELIB", 1, "carries no resources"},
      {huge, "TYPELIB", 1, "the resource section is larger than 16 MiB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::string error;
    EXPECT_FALSE(comrt::ReadResource(c.path, c.type, c.id, &error));
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
  std::filesystem::remove_all(folder);
}

TEST(ResourceTest, EveryCutOfTheFileFailsCleanlyOrReadsTheWholeResource) {
  const std::vector<uint8_t> fixture = FileBytes(RESOURCE_FIXTURE);
  const std::vector<uint8_t> expected = FileBytes(RESOURCE_SOURCE);
  const std::string path = testing::TempDir() + "qelres-cut." + std::to_string(getpid()) + ".so";
  // Steps grow by 1 + length/16: every length up to 16, then 18, 20, and so on up to 32, then 35.
  // All small cuts are tried and larger ones thin out. The full length itself is never written.
  for (size_t length = 0; length < fixture.size(); length += 1 + length / 16) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(fixture.data()), static_cast<std::streamsize>(length));
    const auto bytes = comrt::ReadResource(path, "TYPELIB", 1);
    // A cut file may fail or yield the whole resource, but never a partial one.
    if (bytes) {
      EXPECT_EQ(*bytes, expected) << length;
    }
  }
  std::filesystem::remove(path);
}

}  // namespace
