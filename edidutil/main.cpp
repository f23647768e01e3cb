/*
 * The program's entry point: runs the EDID utility with the default USB library as its devices.
 */
#include <memory>

#include "edidutil/edid_utility.h"
#include "usb/default_usb_library.h"

namespace {

// The devices edidutil talks to.
std::unique_ptr<nerova::UsbLibrary> ChooseUsbLibrary() { return nerova::MakeDefaultUsbLibrary(); }

}  // namespace

int main(int argc, char** argv) { return nerova::RunEdidUtility(argc, argv, ChooseUsbLibrary); }
