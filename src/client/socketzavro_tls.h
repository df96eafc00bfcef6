// The TLS pieces the framed sockets share with the event listener's own
// connections; asio and OpenSSL types stay out of socketzavro.h.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include <asio.hpp>
#include <asio/ssl.hpp>

#include "client/socketzavro.h"

// The TLS context of an SSL record, made once and shared by every connection
// with the same settings and files; a file that changes on disk makes a new one.
std::shared_ptr<asio::ssl::context> ZavroTlsContext(const TZavroSSL &ssl, bool server);

// The listening side's check of the peer's certificate: check decides, given
// the result against the CA file and the certificate's subject. With
// requireCertificate, a peer without one is refused.
void SetZavroPeerCheck(asio::ssl::stream<asio::ip::tcp::socket> &stream,
                       const std::function<bool(bool preverified, const std::string &subject)> &check,
                       bool requireCertificate);
