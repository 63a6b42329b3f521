// CertificateEnvironment.h: the certificate authorities the environment names.
#pragma once

#include <curl/curl.h>

namespace sablewick {

/// Points `easy` at the certificate authorities the environment names, as curl
/// does: CURL_CA_BUNDLE (a file) when it is set, otherwise SSL_CERT_DIR (a
/// directory of hashed certificates) and SSL_CERT_FILE (a file), each when set.
/// Empty values count as unset. Nothing changes when the transfer checks no
/// certificate (`insecure`). The variables are read once per process.
void applyCertificateEnvironment(CURL* easy, bool insecure);

}  // namespace sablewick
