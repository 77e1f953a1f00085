// The Stitch, HDR and Image Stacking commands over open images and a video file: their
// dialogs, the work under a progress dialog, and the messages when nothing comes of it.
#pragma once

#include <filesystem>
#include <functional>
#include <vector>

#include <wx/string.h>

#include "compose/image_picks.h"
#include "compose/stitch_jobs.h"
#include "image/ser_file.h"
#include "image/packed_dib.h"

class wxWindow;

namespace lumavist::settings {
class Profile;
}

namespace lumavist::compose {

// Opens a result in a new image window: the picture, whether it counts as a capture, and its
// resolution (pixels per metre, 0 for none).
using OpenResult = std::function<void(image::PackedDib, bool captured, double resolution)>;

// The stitch sheet over the candidates; on Finish with two or more images, a stitch of private
// copies of them under the progress dialog. The result carries the candidates' capture flag
// and common resolution.
void StitchOpenImages(wxWindow* parent, const settings::Profile& profile, std::vector<PickEntry> candidates,
                      bool captured, double resolution, const OpenResult& open);

// The stitch sheet's option pages over images already chosen (the thumbnail view's), then the
// stitch as above.
void StitchImagesWithSheet(wxWindow* parent, const settings::Profile& profile, const std::vector<PickEntry>& images,
                           bool captured, double resolution, const OpenResult& open);

// The merge of images already chosen, at once (a wait cursor shows); fewer than two or no
// result is "ids_hdrfail". The result takes the first image's resolution.
void HdrImages(wxWindow* parent, const std::vector<PickEntry>& images, const OpenResult& open);

// The HDR dialog over the candidates, then HdrImages over the ones chosen.
void HdrOpenImages(wxWindow* parent, std::vector<PickEntry> candidates, const OpenResult& open);

// The stitch sheet's option pages, then a stitch of the files (those that open as 24-bit
// pictures) under the progress dialog.
void StitchFilesWithSheet(wxWindow* parent, const settings::Profile& profile,
                          std::vector<std::filesystem::path> files, PictureOpener opener, const OpenResult& open);

// An HDR merge of the files under the progress dialog; a picture of another size or depth
// ends it with its message.
void HdrFilesJob(wxWindow* parent, std::vector<std::filesystem::path> files, PictureOpener opener,
                 const OpenResult& open);

// The file kinds Image Stacking offers: videos FFmpeg reads and SER sequences.
inline constexpr const char* kImageStackingFilter =
    "Videos and SER Sequences (*.avi;*.mp4;*.mkv;*.mov;*.wmv;*.ser)|*.avi;*.mp4;*.mkv;*.mov;*.wmv;*.ser;*.AVI;*.MP4;*.SER|"
    "Video Files (*.avi;*.mp4;*.mkv;*.mov;*.wmv)|*.avi;*.mp4;*.mkv;*.mov;*.wmv|SER Files (*.ser)|*.ser;*.SER|"
    "All Files (*.*)|*";

// Image stacking of the video or SER sequence at `path` under the progress dialog; `deBayer`
// demosaics a SER of Bayer frames.
void StackVideoFile(wxWindow* parent, const wxString& path, const OpenResult& open,
                    image::DeBayerV2Fn deBayer = nullptr);

}  // namespace lumavist::compose
