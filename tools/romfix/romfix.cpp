// romfix IMAGE lorom|hirom: writes the internal-header checksum and its complement into an
// assembled test ROM, the way a mastering tool would.
#include <cstdio>
#include <cstring>
#include <vector>

// The image is summed in memory and only the four checksum bytes are written back, so the rest of
// the file stays untouched. Exit status 2 means bad arguments, 1 a file that cannot be opened, is
// too small or fails to take the write.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: romfix IMAGE lorom|hirom\n");
        return 2;
    }
    const bool hirom = std::strcmp(argv[2], "hirom") == 0;
    if (!hirom && std::strcmp(argv[2], "lorom") != 0) {
        std::fprintf(stderr, "romfix: unknown map '%s'\n", argv[2]);
        return 2;
    }
    std::FILE* f = std::fopen(argv[1], "r+b");
    if (!f) {
        std::perror(argv[1]);
        return 1;
    }
    std::vector<unsigned char> rom;
    unsigned char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;)
        rom.insert(rom.end(), buf, buf + n);
    const size_t header = hirom ? 0xFFC0 : 0x7FC0;
    if (rom.size() < header + 0x40) {
        std::fprintf(stderr, "romfix: %s is too small for its header\n", argv[1]);
        std::fclose(f);
        return 1;
    }
    // Complement $FFFF and checksum $0000 add up like any final pair would.
    rom[header + 0x1C] = 0xFF;
    rom[header + 0x1D] = 0xFF;
    rom[header + 0x1E] = 0x00;
    rom[header + 0x1F] = 0x00;
    // A byte and its complement add up to $FF, so the two pairs always contribute $1FE, whatever
    // the checksum turns out to be.
    unsigned sum = 0;
    for (unsigned char b : rom)
        sum += b;
    const unsigned checksum = sum & 0xFFFF, complement = checksum ^ 0xFFFF;
    const unsigned char fields[4] = {
        static_cast<unsigned char>(complement), static_cast<unsigned char>(complement >> 8),
        static_cast<unsigned char>(checksum), static_cast<unsigned char>(checksum >> 8)};
    const bool ok = std::fseek(f, static_cast<long>(header + 0x1C), SEEK_SET) == 0 &&
                    std::fwrite(fields, 1, 4, f) == 4;
    // fclose comes first so that the file is closed even after a failed write, and its own failure
    // counts too.
    return (std::fclose(f) == 0 && ok) ? 0 : 1;
}
