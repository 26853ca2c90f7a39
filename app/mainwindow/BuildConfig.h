#pragma once
// Values fixed when the program is built: its version, the public time and quote servers, and
// the example hosts and addresses the first run and the help commands offer. The example hosts
// lie under example.com and example.org, which reach no real server.

// The program's own version: major, minor, revision and build number.
inline constexpr int kVersionMajor = 0;
inline constexpr int kVersionMinor = 9;
inline constexpr int kVersionRevision = 9;
inline constexpr int kBuildNumber = 2;

// The quote server the first run stores: a public RFC 865 server (port 17). With "Get Quote on
// Startup" on, as it is at first, every start asks it for a quote.
inline constexpr const char* DefaultQuoteServer = "djxmmx.net";
// The time window's starting server: NIST's servers answer RFC 868 on port 37.
inline constexpr const char* DefaultTimeServer = "time.nist.gov";
// The update check's server and download page (placeholders: no update server exists).
inline constexpr const char* UpdateServerHost = "update.example.org";
inline constexpr const char* UpdateDownloadPage = "https://www.example.org/orvane/download/";
inline constexpr const char* PlaceholderPopHost = "pop.yourprovider.example.com";
inline constexpr const char* DefaultReturnAddress = "you@example.com";
inline constexpr const char* DefaultSmtpHost = "mail.example.com";

// Web addresses of the product page and the help pages.
inline constexpr const char* ProductPageAddress = "https://www.example.org/orvane/";
inline constexpr const char* HelpWebAddress = "https://www.example.org/orvane/help/";

// Where "Send Suggestion" addresses its message.
inline constexpr const char* SuggestionAddress = "suggestions@example.org";

// The setup wizard's placeholders and the web-mail host an account names to use web mail.
inline constexpr const char* WizardSmtpExample = "mail.yourprovider.example.com";
inline constexpr const char* WizardPlaceholderAddress = "yourname@yourprovider.example.com";
inline constexpr const char* WebMailHost = "webmail.example.com";

// The web-mail service's pages refer to these: the two addresses written in Host lines, the
// image host whose new-mail icon marks a new message in the listing, and the identifier of the
// session cookie (32 hexadecimal digits). The addresses lie in 192.0.2.0/24, which is reserved
// for documentation and reaches no one.
inline constexpr const char* WebMailHostAddress1 = "192.0.2.10";
inline constexpr const char* WebMailHostAddress2 = "192.0.2.11";
inline constexpr const char* WebMailImageHost = "192.0.2.20";
inline constexpr const char* WebMailCookieId = "7c1f0b9d2a6e4483b5d0f9e2c7a1b364";
