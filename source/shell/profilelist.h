#pragma once
// Helpers the profile screens share (profilescreens.cpp): the found-profile entries, card device
// names in a row, and the card devices' polling.

#include "source/shell/profilescreens.h"

class FEGroup;
class FEObject;
class FEWideString;
class ShellManager;

namespace profile_screens {

// The object's name, or "".
const char* name_of(const FEObject* object);
// A found profile: the first 8 characters of the card's file name, terminated.
void fill_entry(SFoundProfile& entry, const char* file, unsigned int device);
// A group's child string: the device's name (a space without one), or a text (a space for none).
void set_device_name(FEGroup* group, const char* child, CMemoryCard::Device* device);
void set_child_text(FEGroup* group, const char* child, const char* text);
void set_child_text(FEGroup* group, const char* child, const FEWideString* text);
// The position of the pad's bit among the joined pads; -1 when it has not joined.
int joined_position(const ShellManager& shell, u32 mask);
// Updates the card devices and queues "Device Changed" to the handler's package when one changed.
void poll_devices(PackageHandler& handler);
// Scans every available card device (`all`) or those just put in for profile files.
void scan_devices(CMemoryCard::ScanTask& task, bool all);
// Takes a device's entries out of a list of `count` (later entries move up, the freed ones end
// cleared with the device `none`).
void remove_device(SFoundProfile* list, int& count, unsigned int device, unsigned int none);

} // namespace profile_screens
