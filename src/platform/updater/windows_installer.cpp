/*
 * Turns a downloaded Windows package into an installer to run and builds the command that starts
 * it. installer_kind_of looks at the package's first bytes: an executable or MSI is taken whole,
 * while a zip is searched through its central directory for the first .exe or .msi entry. That
 * entry is extracted (stored or deflate), CRC-checked and checked against the kind its name
 * claims. quote_windows_argument quotes each argument so that the command line splits back into
 * the same strings, and installer_command puts either msiexec or the installer itself in front of
 * them.
 */
#include "platform/updater/windows_installer.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <climits>
#include <cstring>

namespace platform {
namespace {

constexpr std::array<std::uint8_t, 8> kCompoundFileMagic = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
// An installer taken out of a zip may not grow beyond this.
constexpr std::uint64_t kMaxInstallerBytes = std::uint64_t{1} << 30;

bool starts_with(std::span<const std::uint8_t> bytes, std::span<const std::uint8_t> magic) {
    return bytes.size() >= magic.size() && std::equal(magic.begin(), magic.end(), bytes.begin());
}
// Only the first two bytes are looked at, so any package starting with "MZ" counts as an
// executable.
bool is_executable(std::span<const std::uint8_t> b) {
    return b.size() >= 2 && b[0] == 'M' && b[1] == 'Z';
}
bool is_msi(std::span<const std::uint8_t> b) {
    return starts_with(b, kCompoundFileMagic);
}
bool is_zip(std::span<const std::uint8_t> b) {
    static constexpr std::array<std::uint8_t, 4> magic = {'P', 'K', 0x03, 0x04};
    return starts_with(b, magic);
}

// Neither reader checks bounds: callers must first make sure that at + 2 (or at + 4) bytes lie
// inside b.
std::uint32_t le16(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8;
}
std::uint32_t le32(std::span<const std::uint8_t> b, std::size_t at) {
    return le16(b, at) | le16(b, at + 2) << 16;
}

// The name is lowercased but the suffix is not, so the suffix must be given in lowercase:
// "SETUP.EXE" matches ".exe", but ".EXE" would match nothing.
bool ends_with_ci(std::string_view name, std::string_view suffix) {
    if (name.size() < suffix.size()) {
        return false;
    }
    return std::equal(
        suffix.begin(), suffix.end(), name.end() - static_cast<std::ptrdiff_t>(suffix.size()),
        [](char want, char have) { return std::tolower(static_cast<unsigned char>(have)) == want; });
}

// Raw deflate data (no zlib header) into exactly `size` bytes.
Result<std::vector<std::uint8_t>> inflate_raw(std::span<const std::uint8_t> in, std::uint64_t size) {
    // z_stream counts are uInt, so larger sizes are refused before the casts below.
    if (in.size() > UINT_MAX || size > UINT_MAX) {
        return Error{"the zip entry is too large"};
    }
    std::vector<std::uint8_t> out(size);
    z_stream z{};
    // Negative window bits select raw deflate without the zlib header or trailer.
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) {
        return Error{"zlib could not be initialised"};
    }
    z.next_in = const_cast<Bytef*>(in.data());  // zlib's API is not const-correct; it only reads
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    // A single Z_FINISH call into a buffer of exactly `size` bytes: data that would produce more
    // output does not reach Z_STREAM_END, and data that produces less fails the total_out check.
    const int rc = inflate(&z, Z_FINISH);
    const uLong produced = z.total_out;
    inflateEnd(&z);
    if (rc != Z_STREAM_END || produced != size) {
        return Error{"the zip entry's compressed data is damaged"};
    }
    return out;
}

struct ZipEntry {
    std::string name;
    std::uint32_t method = 0;
    std::uint32_t flags = 0;
    std::uint32_t crc = 0;
    std::uint64_t compressed = 0;
    std::uint64_t uncompressed = 0;
    std::uint64_t local_header = 0;
};

// The first ".exe" or ".msi" entry of the central directory.
Result<ZipEntry> find_installer_entry(std::span<const std::uint8_t> zip) {
    // The end-of-central-directory record: 22 bytes plus a comment of up to 65535 bytes.
    constexpr std::size_t kEocdSize = 22;
    if (zip.size() < kEocdSize) {
        return Error{"the zip archive is truncated"};
    }
    std::size_t eocd = std::string_view::npos;
    // The record starts within the last 22 + 65535 bytes. For example, a 100000-byte archive is
    // searched down to offset 34443, and one of 100 bytes down to 0.
    const std::size_t lowest = zip.size() > kEocdSize + 0xFFFF ? zip.size() - kEocdSize - 0xFFFF : 0;
    // Scans backwards from size - 22, so the record closest to the end is the one used.
    for (std::size_t at = zip.size() - kEocdSize + 1; at-- > lowest;) {
        if (le32(zip, at) == 0x06054B50) {
            eocd = at;
            break;
        }
    }
    if (eocd == std::string_view::npos) {
        return Error{"the zip archive has no central directory"};
    }
    const std::uint32_t count = le16(zip, eocd + 10);
    const std::uint64_t cd_size = le32(zip, eocd + 12);
    const std::uint64_t cd_offset = le32(zip, eocd + 16);
    // All-ones values mark fields whose real values sit in zip64 records, which are not read.
    if (count == 0xFFFF || cd_size == 0xFFFFFFFF || cd_offset == 0xFFFFFFFF) {
        return Error{"zip64 archives are not supported"};
    }
    // Both values are at most 32 bits, so the sum cannot overflow; the directory must end at or
    // before the record.
    if (cd_offset + cd_size > eocd) {
        return Error{"the zip archive's central directory lies outside it"};
    }
    std::size_t at = static_cast<std::size_t>(cd_offset);
    const std::size_t end = static_cast<std::size_t>(cd_offset + cd_size);
    // Each header is 46 fixed bytes followed by its name, extra field and comment. For example, a
    // header at 100 with a 12-byte name and nothing else puts the next one at 158.
    for (std::uint32_t i = 0; i < count; ++i) {
        constexpr std::size_t kHeaderSize = 46;
        if (at + kHeaderSize > end || le32(zip, at) != 0x02014B50) {
            return Error{"the zip archive's central directory is damaged"};
        }
        const std::size_t name_len = le16(zip, at + 28);
        const std::size_t extra_len = le16(zip, at + 30);
        const std::size_t comment_len = le16(zip, at + 32);
        if (at + kHeaderSize + name_len + extra_len + comment_len > end) {
            return Error{"the zip archive's central directory is damaged"};
        }
        ZipEntry e;
        e.name.assign(reinterpret_cast<const char*>(zip.data() + at + kHeaderSize), name_len);
        e.flags = le16(zip, at + 8);
        e.method = le16(zip, at + 10);
        e.crc = le32(zip, at + 16);
        e.compressed = le32(zip, at + 20);
        e.uncompressed = le32(zip, at + 24);
        e.local_header = le32(zip, at + 42);
        // The first matching entry in directory order wins; later installers are never looked at.
        if (ends_with_ci(e.name, ".exe") || ends_with_ci(e.name, ".msi")) {
            return e;
        }
        at += kHeaderSize + name_len + extra_len + comment_len;
    }
    return Error{"the zip archive holds no .exe or .msi installer"};
}

Result<std::vector<std::uint8_t>> extract_entry(std::span<const std::uint8_t> zip, const ZipEntry& e) {
    // Bit 0 of the general-purpose flags marks an encrypted entry.
    if (e.flags & 0x1) {
        return Error{"the zip entry " + e.name + " is encrypted"};
    }
    if (e.uncompressed > kMaxInstallerBytes) {
        return Error{"the zip entry " + e.name + " is too large"};
    }
    constexpr std::size_t kLocalSize = 30;
    const std::uint64_t lh = e.local_header;
    if (lh + kLocalSize > zip.size() || le32(zip, static_cast<std::size_t>(lh)) != 0x04034B50) {
        return Error{"the zip entry " + e.name + " has no local header"};
    }
    const std::size_t at = static_cast<std::size_t>(lh);
    // The data follows the local header's own name and extra fields, whose lengths are read here
    // rather than taken from the central directory.
    const std::uint64_t data_at = lh + kLocalSize + le16(zip, at + 26) + le16(zip, at + 28);
    if (data_at + e.compressed > zip.size()) {
        return Error{"the zip entry " + e.name + " is truncated"};
    }
    const auto data = zip.subspan(static_cast<std::size_t>(data_at), static_cast<std::size_t>(e.compressed));
    std::vector<std::uint8_t> out;
    if (e.method == 0) {
        // A stored entry is copied as is, so its two sizes have to agree.
        if (e.compressed != e.uncompressed) {
            return Error{"the stored zip entry " + e.name + " has inconsistent sizes"};
        }
        out.assign(data.begin(), data.end());
    } else if (e.method == 8) {
        auto inflated = inflate_raw(data, e.uncompressed);
        if (!inflated) {
            return Error{inflated.error().text + " (" + e.name + ")"};
        }
        out = std::move(inflated).value();
    } else {
        return Error{"the zip entry " + e.name + " uses compression method " + std::to_string(e.method) +
                     " (only stored and deflate are supported)"};
    }
    // crc32(0, Z_NULL, 0) yields the initial value. The size fits uInt because it is at most
    // kMaxInstallerBytes.
    const uLong crc = crc32(crc32(0L, Z_NULL, 0), out.data(), static_cast<uInt>(out.size()));
    if (crc != e.crc) {
        return Error{"the zip entry " + e.name + " fails its CRC check"};
    }
    return out;
}

// Splits at either separator; "setup/app.exe" gives "app.exe".
std::string base_name(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// Checked in this order: executable, MSI, zip. A whole installer gets a fixed file name, while one
// from a zip keeps its entry's base name.
Result<Installer> installer_kind_of(std::span<const std::uint8_t> package) {
    if (is_executable(package)) {
        return Installer{InstallerKind::executable, {package.begin(), package.end()}, "update-installer.exe"};
    }
    if (is_msi(package)) {
        return Installer{InstallerKind::msi, {package.begin(), package.end()}, "update-installer.msi"};
    }
    if (!is_zip(package)) {
        return Error{"the package is neither an installer (.exe, .msi) nor a zip archive"};
    }
    auto entry = find_installer_entry(package);
    if (!entry) {
        return entry.error();
    }
    auto bytes = extract_entry(package, *entry);
    if (!bytes) {
        return bytes.error();
    }
    // The entry's name promises a kind; its first bytes have to agree.
    const bool wants_msi = ends_with_ci(entry->name, ".msi");
    // For example, an entry "setup.msi" whose bytes begin with "MZ" is refused.
    if (wants_msi ? !is_msi(*bytes) : !is_executable(*bytes)) {
        return Error{"the zip entry " + entry->name + " is not the installer its name says"};
    }
    return Installer{wants_msi ? InstallerKind::msi : InstallerKind::executable, std::move(bytes).value(),
                     base_name(entry->name)};
}

std::string quote_windows_argument(std::string_view arg) {
    // An empty argument is still quoted, as "", so that it stays an argument.
    if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string_view::npos) {
        return std::string(arg);
    }
    // Inside quotes, backslashes are literal unless they precede a quote: n backslashes
    // before a quote become 2n + 1 (then the quote), and before the closing quote 2n.
    std::string out = "\"";
    std::size_t backslashes = 0;
    for (char c : arg) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"') {
            // For example, a\"b becomes "a\\\"b": the one backslash before the quote is doubled,
            // and one more escapes the quote.
            out.append(backslashes * 2 + 1, '\\');
        } else {
            out.append(backslashes, '\\');
        }
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, '\\');
    out += '"';
    return out;
}

ShellCommand installer_command(InstallerKind kind, const std::string& installer_path,
                               const std::vector<std::string>& program_args, const std::string& msiexec) {
    ShellCommand cmd;
    cmd.verb = "open";
    // An MSI is opened through the given msiexec with /i and the quoted path; program_args play no
    // part in it.
    if (kind == InstallerKind::msi) {
        cmd.file = msiexec;
        cmd.parameters = "/i " + quote_windows_argument(installer_path);
        return cmd;
    }
    cmd.file = installer_path;
    // Each argument follows, quoted and separated by a space. For example, {"--x", "a b"} gives
    // /UPDATE /ARGS --x "a b".
    cmd.parameters = "/UPDATE /ARGS";
    for (const std::string& arg : program_args) {
        cmd.parameters += ' ';
        cmd.parameters += quote_windows_argument(arg);
    }
    return cmd;
}

}  // namespace platform
