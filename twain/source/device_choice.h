// Which scanner the source opens, by the names every host gives them (quillon-scan -L lists
// them): QUILLON_DEVICE for one run, else the user's setting (the value Device of
// HKEY_CURRENT_USER\Software\Quillon\TWAIN), else the first scanner found. A real scanner
// taken without a name is said (docs/twain.md, "Which scanner").
#ifndef QUILLON_TWAIN_DEVICE_CHOICE_H
#define QUILLON_TWAIN_DEVICE_CHOICE_H

#include <string>

#include "devices/device_list.h"

namespace quillon::twain {

struct DeviceChoice {
    std::string name;  // of the device opened
    std::string note;  // what the source said of the choice; "" when it needed no word
};

// The name the user chose, "" for none.
std::string chosenDeviceName();

// Opens the chosen device among `devices`, naming it to the transport for the next
// vInitializeScanner; false with the reason, which names the devices there are.
bool openChosenDevice(host::DeviceList& devices, DeviceChoice& choice, std::string& error);

// One line for whoever watches the source: a debugger's output, and standard error.
void sayToUser(const std::string& line);

}  // namespace quillon::twain

#endif
