#pragma once
// Where the signatures live and how their files are read and written: signature k keeps its
// plain text in UserDataDir + "mlsnff" + suffix + ".sig" and its rich text in "mlsig" + suffix +
// ".rtf", the suffix being empty for k = 0 and the decimal k otherwise. Each file holds one
// stored text field: a quotation mark, the text, a quotation mark and CR LF. The names live in
// the settings "NSig" (how many) and "Sig" + k.
#include <optional>
#include <string>

std::string SignatureSuffix(long k);
std::string PlainSignaturePath(long k);
std::string RichSignaturePath(long k);

// The text of a stored text field: what lies between the first quotation mark and the last
// one, so a text that holds quotation marks itself comes back whole. nullopt when the file
// is missing or cannot be read; a file without a quotation mark gives its whole content.
std::optional<std::string> ReadStoredTextField(const std::string& path);
// The same for a file's bytes.
std::string StoredTextFieldValue(const std::string& bytes);
// The file content of a stored text field holding `text`.
std::string StoredTextField(const std::string& text);

// Writes both files of signature k. Both new files are written beside the old ones first; the
// plain one is renamed into place, then the rich one last, so that what a crash leaves is put
// right by SettleSignatureFiles: the old pair or the new one. False when a file could not be
// written; the old pair is then kept.
bool SaveSignatureFiles(long k, const std::string& plainText, const std::string& richText);
// Finishes (or takes back) a save of signature k that was cut off; readers call it first.
void SettleSignatureFiles(long k);

// Removes signature i of n: its files go, the files and names of the later ones move down by
// one, the last name is deleted and "NSig" becomes n - 1; every account's "DefSig" that named a
// later signature moves down with it, one that named signature i is cleared. When a file cannot
// be moved, everything moved so far is put back, nothing else changes, and the message for the
// user comes back (empty on success).
std::string RemoveSignature(long i, long n);
