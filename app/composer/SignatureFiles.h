#pragma once
// Where the signatures live and how their files are read: signature k keeps its plain text in
// UserDataDir + "mlsnff" + suffix + ".sig" and its rich text in "mlsig" + suffix + ".rtf", the
// suffix being empty for k = 0 and the decimal k otherwise. Each file holds one stored text
// field: a quotation mark, the text, a quotation mark and CR LF.
#include <optional>
#include <string>

std::string SignatureSuffix(long k);
std::string PlainSignaturePath(long k);
std::string RichSignaturePath(long k);

// The text of a stored text field: what lies between the first quotation mark and the last
// one, so a text that holds quotation marks itself comes back whole. nullopt when the file
// is missing or cannot be read; a file without a quotation mark gives its whole content.
std::optional<std::string> ReadStoredTextField(const std::string& path);
