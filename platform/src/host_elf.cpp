/*
 * Decides from the file's bytes alone whether a shared library is whole and fits this processor,
 * and answers with a short reason or an empty string. elfProblem reads the ELF header first, then
 * the program headers, then the section headers, and each table's range is checked against the
 * file size before the table is read. That order matters, since offsets and counts come from the
 * file and may be anything. Nothing is mapped or run.
 */
#include "host_elf.h"

#include <elf.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <vector>

namespace zk::platform {
namespace {

#if defined(__x86_64__)
// Other processors get no kMachine, so a build for them stops at its use in elfProblem.
constexpr std::uint16_t kMachine = EM_X86_64;
#elif defined(__aarch64__)
constexpr std::uint16_t kMachine = EM_AARCH64;
#endif

// Whether [offset, offset + count * entry) lies inside a file of `size` bytes, without overflow.
bool inside(std::uint64_t offset, std::uint64_t count, std::uint64_t entry, std::uint64_t size) {
    if (offset > size) return false;
    // Dividing avoids the product count * entry, which could wrap. With size 100, offset 80 and
    // entry 8, (100 - 80) / 8 = 2, so two entries fit and three do not. The test above keeps the
    // subtraction from wrapping.
    return entry == 0 || count <= (size - offset) / entry;
}

std::string beyond(const char* what, std::uint64_t size) {
    return "cut short: its " + std::string(what) + " run past the end of the file (" +
           std::to_string(size) + " bytes)";
}

// Call only after inside() has accepted the same range: the count sizes the vector, so an
// unchecked one could ask for a huge allocation.
template <typename Record>
bool readTable(std::ifstream& in, std::uint64_t offset, std::uint64_t count,
               std::vector<Record>& out) {
    out.resize(static_cast<size_t>(count));
    in.seekg(static_cast<std::streamoff>(offset));
    in.read(reinterpret_cast<char*>(out.data()),
            static_cast<std::streamsize>(count * sizeof(Record)));
    return static_cast<bool>(in);
}

} // namespace

std::string elfProblem(const std::filesystem::path& file) {
    std::error_code ec;
    const std::uint64_t size = std::filesystem::file_size(file, ec);
    if (ec) return "unreadable: " + ec.message();
    std::ifstream in(file, std::ios::binary);
    if (!in) return "unreadable";

    Elf64_Ehdr header{};
    // A file shorter than the header is read as far as it goes, so the magic can still be judged:
    // 10 bytes of text are "not an ELF file", 10 bytes of a library are "cut short".
    const std::uint64_t got = std::min<std::uint64_t>(size, sizeof header);
    if (!in.read(reinterpret_cast<char*>(&header), static_cast<std::streamsize>(got)))
        return "unreadable";
    if (got < SELFMAG || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0)
        return "not an ELF file";
    if (got < sizeof header) return "cut short: " + std::to_string(size) + " bytes, no ELF header";
    if (header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_ident[EI_DATA] != ELFDATA2LSB)
        return "not a 64-bit little-endian ELF file";
    if (header.e_type != ET_DYN) return "not a shared library";
    if (header.e_machine != kMachine)
        return "built for another processor (ELF machine " + std::to_string(header.e_machine) + ")";

    // The program headers and every segment the loader maps.
    if (header.e_phnum == 0 || header.e_phentsize != sizeof(Elf64_Phdr))
        return "not a loadable library: no usable program headers";
    if (!inside(header.e_phoff, header.e_phnum, sizeof(Elf64_Phdr), size))
        return beyond("program headers", size);
    std::vector<Elf64_Phdr> segments;
    if (!readTable(in, header.e_phoff, header.e_phnum, segments)) return "unreadable";
    // p_filesz is used because a segment's memory size may be larger; the loader fills that
    // remainder with zeros, not from the file.
    for (const Elf64_Phdr& s : segments)
        if (s.p_type == PT_LOAD && !inside(s.p_offset, 1, s.p_filesz, size))
            return beyond("loaded segments", size);

    // The section headers and every section with contents in the file.
    if (header.e_shoff == 0) return {};
    if (header.e_shentsize != sizeof(Elf64_Shdr)) return "damaged: odd section header size";
    std::uint64_t sectionCount = header.e_shnum;
    if (sectionCount == 0) { // more sections than the header can count: the first one says
        std::vector<Elf64_Shdr> first;
        if (!inside(header.e_shoff, 1, sizeof(Elf64_Shdr), size))
            return beyond("section headers", size);
        if (!readTable(in, header.e_shoff, 1, first)) return "unreadable";
        // The count is now a full 64-bit value from the file, so it goes through inside() below
        // before it sizes a table.
        sectionCount = first[0].sh_size;
    }
    if (!inside(header.e_shoff, sectionCount, sizeof(Elf64_Shdr), size))
        return beyond("section headers", size);
    std::vector<Elf64_Shdr> sections;
    if (!readTable(in, header.e_shoff, sectionCount, sections)) return "unreadable";
    // SHT_NOBITS sections such as .bss have a size but take no room in the file.
    for (const Elf64_Shdr& s : sections)
        if (s.sh_type != SHT_NOBITS && !inside(s.sh_offset, 1, s.sh_size, size))
            return beyond("sections", size);
    return {};
}

} // namespace zk::platform
