// Domain to ASCII: UTS #46 processing through ICU, with the options the URL Standard sets.
#include <unicode/uidna.h>

#include <algorithm>
#include <cstdint>
#include <memory>

#include "platform/url/host.h"
#include "platform/url/url.h"
#include "platform/url/url_text.h"

namespace platform {

namespace {

struct UidnaCloser {
    void operator()(UIDNA* idna) const { uidna_close(idna); }
};

// One UTS #46 processor for the whole program; ICU's processor is immutable once opened, so
// threads may share it. CheckBidi and CheckJoiners on, nontransitional processing both ways,
// UseSTD3ASCIIRules off. ICU has no switch for CheckHyphens or VerifyDnsLength: it always
// reports those errors, and domain_to_ascii ignores them.
const UIDNA* uts46() {
    static const std::unique_ptr<UIDNA, UidnaCloser> processor = [] {
        UErrorCode status = U_ZERO_ERROR;
        UIDNA* idna = uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ |
                                          UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_NONTRANSITIONAL_TO_UNICODE,
                                      &status);
        return std::unique_ptr<UIDNA, UidnaCloser>(U_SUCCESS(status) ? idna : nullptr);
    }();
    return processor.get();
}

// The errors that CheckHyphens=false and VerifyDnsLength=false leave unreported.
constexpr std::uint32_t kIgnoredErrors = UIDNA_ERROR_HYPHEN_3_4 | UIDNA_ERROR_LEADING_HYPHEN |
                                         UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_EMPTY_LABEL |
                                         UIDNA_ERROR_LABEL_TOO_LONG | UIDNA_ERROR_DOMAIN_NAME_TOO_LONG;

// Unicode ToASCII on valid UTF-8 text.
Result<std::string> unicode_to_ascii(std::string_view domain) {
    const UIDNA* idna = uts46();
    if (idna == nullptr) {
        return Error{"the IDNA processor is not available"};
    }
    if (domain.size() > static_cast<std::size_t>(INT32_MAX / 4)) {
        return Error{"a domain is too long"};
    }
    const auto length = static_cast<int32_t>(domain.size());
    std::string output(domain.size() * 2 + 16, '\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        UErrorCode status = U_ZERO_ERROR;
        UIDNAInfo info = UIDNA_INFO_INITIALIZER;
        const int32_t written = uidna_nameToASCII_UTF8(idna, domain.data(), length, output.data(),
                                                       static_cast<int32_t>(output.size()), &info, &status);
        if (status == U_BUFFER_OVERFLOW_ERROR && attempt == 0) {
            output.assign(static_cast<std::size_t>(written) + 1, '\0');
            continue;
        }
        if (U_FAILURE(status)) {
            return Error{"a domain could not be converted to ASCII"};
        }
        if ((info.errors & ~kIgnoredErrors) != 0) {
            return Error{"a domain is not a valid internationalized domain name"};
        }
        output.resize(static_cast<std::size_t>(written));
        return output;
    }
    return Error{"a domain could not be converted to ASCII"};
}

}  // namespace

Result<std::string> domain_to_ascii(std::string_view domain) {
    // 1. Unicode ToASCII. For an all-ASCII domain that is ASCII lower-casing: such a domain is
    // taken as it stands, Punycode labels included, without decoding them to check them.
    std::string result;
    if (url_detail::is_ascii(domain)) {
        result.resize(domain.size());
        for (std::size_t i = 0; i < domain.size(); ++i) {
            if (url_detail::is_forbidden_domain_code_point(domain[i])) {
                return Error{"a domain holds a forbidden code point"};
            }
            result[i] = url_detail::to_ascii_lower(domain[i]);
        }
        if (result.empty()) {
            return Error{"a domain is empty"};
        }
        return result;
    }
    std::string storage;
    domain = url_detail::as_valid_utf8(domain, storage);
    {
        auto converted = unicode_to_ascii(domain);
        if (!converted) {
            return converted;
        }
        result = std::move(*converted);
    }
    // 3. An empty result is no domain.
    if (result.empty()) {
        return Error{"a domain is empty"};
    }
    // 4. Nor one holding a forbidden domain code point.
    if (std::any_of(result.begin(), result.end(), url_detail::is_forbidden_domain_code_point)) {
        return Error{"a domain holds a forbidden code point"};
    }
    return result;
}

}  // namespace platform
