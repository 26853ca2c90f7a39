#pragma once
// What the attachment commands need of a part without a window: the name a part gives its
// file, the picture types shown in the window, and the part's decoded bytes.
//
// Names come from strangers: a name is only ever used as a bare file name inside a folder the
// user chose or the window's private folder.
#include <string>
#include <string_view>

// The name without folder parts (the text after the last "\", "/" or ":"), control characters,
// outer blanks and leading "-"; cut to 255 bytes (keeping a short extension). "" when nothing
// usable is left, also for "." and "..".
std::string BareAttachmentName(std::string_view name);

// The bare name, or "attachment" when the name leaves nothing usable.
std::string SafeAttachmentName(std::string_view name);

// True when the (lower-cased) name has a "." and ends in one of the picture endings the window
// shows: ".jpg", ".gif", ".bmp", ".dib", ".ico", "jpeg", ".tif", "tiff", ".wmf", ".emf", ".cur".
bool IsPictureName(std::string_view lowerName);

// The name a part's text gives its file for the save dialog: the first quoted name= (filename=
// included) of the part text, else the Content-Disposition's filename or the Content-Type's name
// parameter of its head; "" when it names none.
std::string NameOfPart(std::string_view partText);

// The file name in a base64 notice: the text between `Filename: "` and the next quote.
std::string NameInNotice(std::string_view notice);

// The decoded bytes of a part file's text: the base64 text after its first empty line (the
// whole text when it has none), characters outside the alphabet skipped.
std::string DecodedPartData(std::string_view partFileText);

// The base64 text of a part file's text: after its first empty line, the whole text when it
// has none.
std::string_view PartFileData(std::string_view partFileText);

// The head of a part file's text: before its first empty line, "" when it has none.
std::string PartFileHead(std::string_view partFileText);
