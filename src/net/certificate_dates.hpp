// Server certificates are checked as OpenSSL checks them, with one change:
// a certificate whose dates don't cover this moment fails the chain only
// once the rest of the chain has been checked and found sound. So a chain
// that fails on its dates is one whose only fault is the dates, which a
// wrong clock on this computer explains, and not an untrusted chain, which
// it doesn't.
#pragma once

#include <openssl/ssl.h>

namespace tolva::net {

// Makes every connection of the context check certificates so.
void check_dates_last(SSL_CTX* context);

// Whether OpenSSL's verification result (CURLINFO_SSL_VERIFYRESULT) is a
// fault of dates alone.
bool is_date_fault(long verify_result);

}  // namespace tolva::net
