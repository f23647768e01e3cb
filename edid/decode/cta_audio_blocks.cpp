// Audio Data Block (three-byte short audio descriptors) and Speaker Allocation Data Block.
#include <array>
#include <string>

#include "edid/decode/cta_data_blocks.h"

namespace nerova {
namespace {

// Indexed by the four-bit code from bits 6-3 of descriptor byte 0; code 15 gets its name replaced
// below.
constexpr std::array<const char*, 16> AudioFormatNames{"Reserved",
                                                       "Linear PCM",
                                                       "AC-3",
                                                       "MPEG 1 (Layers 1 & 2)",
                                                       "MPEG 1 Layer 3 (MP3)",
                                                       "MPEG2 (multichannel)",
                                                       "AAC LC",
                                                       "DTS",
                                                       "ATRAC",
                                                       "One Bit Audio",
                                                       "Enhanced AC-3 (DD+)",
                                                       "DTS-HD",
                                                       "MAT (MLP)",
                                                       "DST",
                                                       "WMA Pro",
                                                       "Extended"};

// Bit n of descriptor byte 1 selects entry n; bit 7 is not read.
constexpr std::array<int, 7> SampleRatesHz{32000, 44100, 48000, 88200, 96000, 176400, 192000};

// Speaker allocation bits, byte 0 bit 0 first.
constexpr std::array<const char*, 24> SpeakerNames{
    "FL/FR",     "LFE1", "FC",        "BL/BR",     "BC",   "FLC/FRC", "RLC/RRC", "FLW/FRW",
    "TpFL/TpFR", "TpC",  "TpFC",      "LS/RS",     "LFE2", "TpBC",    "SiL/SiR", "TpSiL/TpSiR",
    "TpBL/TpBR", "BtFC", "BtFL/BtFR", "TpLS/TpRS", "",     "",        "",        ""};

}  // namespace

CtaAudioBlock DecodeCtaAudioBlock(Payload payload, BlockWarnings& warnings) {
  CtaAudioBlock block;
  // A trailing partial descriptor only warns; the loop stops at the last whole group, so 7 bytes
  // decode two formats and ignore one byte.
  if (payload.size() % 3 != 0)
    warnings.Add("Audio Data Block: length " + std::to_string(payload.size()) +
                 " is not a multiple of 3.");
  for (std::size_t at = 0; at + 3 <= payload.size(); at += 3) {
    const std::uint8_t* sad = payload.data() + at;
    CtaAudioFormat f;
    f.code = sad[0] >> 3 & 0x0F;
    f.name = AudioFormatNames[f.code];
    if (f.code == 15) {
      // Extended types take their code from bits 7-3 of byte 2, which is then not read for sample
      // sizes or bitrate.
      f.extended_code = sad[2] >> 3;
      f.name = "Extended Audio Type " + std::to_string(f.extended_code);
    }
    // Bits 2-0 hold channels minus one: 0b001 means 2 channels.
    f.max_channels = (sad[0] & 0x07) + 1;
    for (std::size_t bit = 0; bit < SampleRatesHz.size(); ++bit)
      if (sad[1] & (1 << bit)) f.sample_rates_hz.push_back(SampleRatesHz[bit]);
    if (f.code == 1) {
      for (int bit = 0; bit < 3; ++bit)
        if (sad[2] & (1 << bit)) f.sample_sizes_bits.push_back(16 + 4 * bit);
    } else if (f.code >= 2 && f.code <= 8) {
      // Codes 2-8 store the maximum bitrate in 8 kbps units, e.g. byte 80 gives 640 kbps.
      f.max_bitrate_kbps = sad[2] * 8;
    }
    // The reserved format is still kept in the list after the warning.
    if (f.code == 0) warnings.Add("Audio Data Block: reserved audio format code 0.");
    block.formats.push_back(f);
  }
  return block;
}

CtaSpeakerBlock DecodeCtaSpeakerBlock(Payload payload, BlockWarnings& warnings) {
  CtaSpeakerBlock block;
  if (payload.size() < 3) warnings.Add("Speaker Allocation Data Block: shorter than 3 bytes.");
  // Bits are read only from bytes present, so a one-byte payload yields at most the first eight
  // speakers; bits 20-23 have empty names and are skipped.
  for (std::size_t bit = 0; bit < SpeakerNames.size() && bit / 8 < payload.size(); ++bit)
    if (payload[bit / 8] & (1 << bit % 8) && *SpeakerNames[bit])
      block.speakers.push_back(SpeakerNames[bit]);
  return block;
}

}  // namespace nerova
