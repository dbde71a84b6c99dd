// The names and value forms of the JSON document form, shared by its writer and its reader.
//
//   { "format": "pm-tavelin-document", "formatVersion": 1, "codePage": 437, "version": 101,
//     "mainWindow": SWP, "treeWindow": SWP, "treeFont": FONT,
//     "nodes": [ { "level", "kind", "name", "flags", "reserved", "created", "written",
//                  "accessed", and with content: "text" | "entries" (+ "titles") |
//                  "contentBase64", "entryCount", "state", "spare", "window", "font",
//                  "splitBar" }, ... ] }
//
// Stamps are "YYYY-MM-DDTHH:MM:SS" ("~N" after it: the stamp's spare byte) or null; dates of
// entries "YYYY-MM-DD" or null.
#pragma once

#include "document/node.h"

#include <string>
#include <string_view>

inline constexpr char kJsonFormatName[] = "pm-tavelin-document";
inline constexpr const char* kAddrFieldNames[6] = {"name", "areaCode", "phone",
                                                   "ext",  "address",  "notes"};

const char* JsonKindName(ULONG ulKind); // nullptr for a code outside the kinds
bool ParseJsonKindName(std::string_view name, ULONG* pulKind);

std::string StampToText(const DateStamp& d, const TimeStamp& t);
bool ParseStampText(std::string_view s, DateStamp* pd, TimeStamp* pt);
std::string DateToText(const DateStamp& d);
bool ParseDateText(std::string_view s, DateStamp* pd);

std::string EncodeBase64(std::string_view bytes);
bool DecodeBase64(std::string_view text, std::string* pBytes);
