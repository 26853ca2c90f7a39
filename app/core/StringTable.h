#pragma once
// The numbered interface texts that routines load where they show a caption, status or question.
#include <string>

// The text of that number; "" for a number the table does not hold.
std::string LoadInterfaceText(int number);
