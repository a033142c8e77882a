// Server certificates are checked as OpenSSL checks them, with one change:
// a certificate whose dates don't cover this moment fails the chain only
// once the rest of the chain has been checked and found sound. So a chain
// that fails on its dates is one whose only fault is the dates, which a
// wrong clock on this computer explains, and not an untrusted chain, which
// it doesn't.
#pragma once

#include <openssl/x509_vfy.h>

namespace tolva::net {

// Checks the chain of the store context as X509_verify_cert does, dates last;
// for SSL_CTX_set_cert_verify_callback.
int verify_dates_last(X509_STORE_CTX* store);

// Whether OpenSSL's verification result (CURLINFO_SSL_VERIFYRESULT) is a
// fault of dates alone.
bool is_date_fault(long verify_result);

}  // namespace tolva::net
