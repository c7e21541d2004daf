/*
 * Finds the scanner's name, first in the environment and then in the user's registry, and opens it
 * through the device list. An empty name is passed on to the list as it is. The choice is written
 * only once the open has succeeded, so a failed open leaves the caller's earlier choice as it was.
 */
#include "device_choice.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>

namespace quillon::twain {

namespace {

constexpr const char* kSettingKey = "Software\\Quillon\\TWAIN";
constexpr const char* kSettingValue = "Device";

std::string userSetting() {
    char value[512] = {};
    DWORD size = sizeof value;
    // A value of another type, or one too long for the buffer, counts as no setting.
    if (RegGetValueA(HKEY_CURRENT_USER, kSettingKey, kSettingValue, RRF_RT_REG_SZ, nullptr, value, &size) !=
        ERROR_SUCCESS)
        return {};
    return value;
}

}  // namespace

std::string chosenDeviceName() {
    const char* named = std::getenv("QUILLON_DEVICE");
    // A variable that is set but empty counts as unset, so the registry is still asked.
    if (named != nullptr && *named != '\0') return named;
    return userSetting();
}

bool openChosenDevice(host::DeviceList& devices, DeviceChoice& choice, std::string& error) {
    const std::string name = chosenDeviceName();
    std::unique_ptr<host::Device> device = devices.open(name, error);
    if (device == nullptr) return false;
    const host::DeviceEntry& entry = device->entry();
    choice.name = entry.name;
    choice.note.clear();
    // A real scanner taken without a name is named, so that the user knows which one it was.
    if (name.empty() && device->emulator() == nullptr) {
        choice.note = "QUILLON.ds: using " + entry.name + " (" + entry.vendor + " " + entry.model +
                      "); QUILLON_DEVICE or the Device setting names another";
        sayToUser(choice.note);
    }
    return true;
}

void sayToUser(const std::string& line) {
    OutputDebugStringA((line + "\n").c_str());
    std::fprintf(stderr, "%s\n", line.c_str());
}

}  // namespace quillon::twain
