#pragma once
// Values fixed when the program is built: its version and the example hosts and addresses the
// first run and the help commands offer. The hosts lie under example.com and example.org, which
// reach no real server, so a fresh installation never talks to anyone before the user says so.

// The program's own version: major, minor, revision and build number.
inline constexpr int kVersionMajor = 0;
inline constexpr int kVersionMinor = 9;
inline constexpr int kVersionRevision = 9;
inline constexpr int kBuildNumber = 2;

// First-run defaults.
inline constexpr const char* DefaultQuoteServer = "quote.example.org";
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
