// The vendor-specific data blocks of HDMI Licensing (OUI 00-0C-03) and of the HDMI Forum
// (OUI C4-5D-D8). Payload bytes 0-2 are the OUI.
#include <string>

#include "edid/decode/cta_data_blocks.h"

namespace nerova {

HdmiVendorBlock DecodeHdmiVendorBlock(Payload p, BlockWarnings& warnings) {
  HdmiVendorBlock block;
  // Bytes 3-4: the source physical address a.b.c.d, one nibble each.
  if (p.size() < 5) {
    warnings.Add("HDMI Vendor-Specific Data Block: no physical address.");
    return block;
  }
  block.physical_address = {p[3] >> 4, p[3] & 0x0F, p[4] >> 4, p[4] & 0x0F};
  if (p.size() >= 6) {
    block.supports_ai = (p[5] & 0x80) != 0;
    block.dc_48bit = (p[5] & 0x40) != 0;
    block.dc_36bit = (p[5] & 0x20) != 0;
    block.dc_30bit = (p[5] & 0x10) != 0;
    block.dc_y444 = (p[5] & 0x08) != 0;
    block.dvi_dual = (p[5] & 0x01) != 0;
  }
  // Byte 6: the maximum TMDS clock in units of 5 MHz; 0 when not given.
  if (p.size() >= 7 && p[6] != 0) block.max_tmds_mhz = p[6] * 5;
  return block;
}

HdmiForumBlock DecodeHdmiForumBlock(Payload p, BlockWarnings& warnings) {
  HdmiForumBlock block;
  if (p.size() < 6) {
    warnings.Add("HDMI Forum Vendor-Specific Data Block: shorter than 7 bytes.");
    if (p.size() < 4) return block;
  }
  block.version = p[3];
  // Byte 4: the maximum TMDS character rate in units of 5 MHz; 0 when at most 340 MHz.
  if (p.size() >= 5 && p[4] != 0) block.max_tmds_character_rate_mhz = p[4] * 5;
  if (p.size() >= 6) {
    block.scdc_present = (p[5] & 0x80) != 0;
    block.read_request = (p[5] & 0x40) != 0;
    block.lte_340mcsc_scramble = (p[5] & 0x08) != 0;
  }
  if (p.size() >= 7) {
    block.max_frl_rate = p[6] >> 4;
    block.dc_48bit_420 = (p[6] & 0x04) != 0;
    block.dc_36bit_420 = (p[6] & 0x02) != 0;
    block.dc_30bit_420 = (p[6] & 0x01) != 0;
  }
  return block;
}

}  // namespace nerova
