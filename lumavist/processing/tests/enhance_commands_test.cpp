// The enhancement commands: accept and enable rules by depth, the frame of the direct
// operations on a real undo history, and White Balance through the camera library's
// one-shot white balance.
#include <gtest/gtest.h>

#include "kernel_fixtures.h"
#include "pixoran/pixoran.h"
#include "processing/depth_classes.h"
#include "processing/enhance_commands.h"
#include "ui/ui_text.h"
#include "undo_history_fixture.h"

// Declared by hand with C linkage so that its address can be handed to RunWhiteBalance. The linker
// doesn't compare parameter types for such a function, so this list has to be kept in step with
// the definition by hand.
extern "C" std::int32_t DllAwbOnce(void* pixels, std::int32_t width, std::int32_t height, std::int32_t left,
                                   std::int32_t top, std::int32_t right, std::int32_t bottom, std::int32_t bits);

namespace {

using namespace kerneltest;
using namespace lumavist::processing;
namespace undo = lumavist::undo;

// Crosses each accept rule with one small image per depth class. Only depth and palette matter
// here, so one pixel is enough.
TEST(EnhanceRules, AcceptRulesByDepth) {
  const PackedDib grey = GreyImage(1, 1, {5});
  // Grey but out of index order (entry 0 white): not the grey palette.
  const PackedDib shuffled = PaletteImage(1, 1, 8, {{255, 255, 255}, {0, 0, 0}}, {0});
  const PackedDib colour8 = PaletteImage(1, 1, 8, {{1, 2, 3}}, {0});
  const PackedDib four = PaletteImage(1, 1, 4, {{1, 1, 1}}, {0});
  const PackedDib rgb24 = ColourImage(1, 1, 24, {{1, 2, 3}});
  const PackedDib rgb32 = ColourImage(1, 1, 32, {{1, 2, 3}});
  const PackedDib grey16 = DeepGreyImage(1, 1, 16, {5});
  const PackedDib deep = DeepColourImage(1, 1, 48, {{{1, 2, 3}}});
  using Ac = Acceptance;
  // The two refusals are told apart because one leaves the user without a word and the other shows
  // a message; a rule that swaps them fails here although the command is refused either way.
  const Ac Y = Ac::Accepted, S = Ac::RefusedSilently, M = Ac::RefusedWithMessage;
  // The rows are filled by position, so their values must follow the member order: grey first,
  // deep last. Row C, for example, accepts the grey palette alone, refuses the other palette
  // images silently and refuses everything without a palette with the message.
  const struct {
    EnhanceAccept rule;
    Ac grey, shuffled, colour8, four, rgb24, rgb32, grey16, deep;
  } rows[] = {
      {EnhanceAccept::A, Y, M, M, M, Y, M, M, S},
      {EnhanceAccept::B, Y, M, M, M, Y, Y, Y, Y},
      {EnhanceAccept::C, Y, S, S, S, M, M, M, M},
      {EnhanceAccept::D, S, S, S, S, Y, S, S, Y},
      {EnhanceAccept::E, S, S, S, S, Y, S, S, S},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(static_cast<int>(r.rule));
    EXPECT_EQ(Accepts(r.rule, grey), r.grey);
    EXPECT_EQ(Accepts(r.rule, shuffled), r.shuffled);
    EXPECT_EQ(Accepts(r.rule, colour8), r.colour8);
    EXPECT_EQ(Accepts(r.rule, four), r.four);
    EXPECT_EQ(Accepts(r.rule, rgb24), r.rgb24);
    EXPECT_EQ(Accepts(r.rule, rgb32), r.rgb32);
    EXPECT_EQ(Accepts(r.rule, grey16), r.grey16);
    EXPECT_EQ(Accepts(r.rule, deep), r.deep);
  }
}

TEST(EnhanceRules, TableAndEnableRules) {
  // Fourteen entries against fourteen distinct ids below: a command added to the table without a
  // pinned row fails this count.
  ASSERT_EQ(EnhanceCommandTable().size(), 14u);
  const struct {
    std::int32_t id;
    EnhanceAccept accept;
    const char* undo;
  } pinned[] = {{30263, EnhanceAccept::A, "ids_den"},       {31524, EnhanceAccept::C, "BM3D"},
                {30264, EnhanceAccept::B, "ids_den"},       {31444, EnhanceAccept::B, "ids_den"},
                {31403, EnhanceAccept::B, "ids_sharpen"},   {31401, EnhanceAccept::B, "ids_sharpen"},
                {31400, EnhanceAccept::A, "ids_pdhistogram"}, {30955, EnhanceAccept::A, "ids_llc"},
                {31445, EnhanceAccept::B, "ids_amsr"},      {31449, EnhanceAccept::B, "ids_deinterlace"},
                {30781, EnhanceAccept::D, "ids_smooth"},    {30782, EnhanceAccept::D, "ids_detailenhance"},
                {31021, EnhanceAccept::E, "ids_decolor"},   {31577, EnhanceAccept::D, "ids_whitebalance"}};
  for (const auto& p : pinned) {
    const EnhanceCommand* c = FindEnhanceCommand(p.id);
    // Fatal, because the next lines dereference the pointer.
    ASSERT_NE(c, nullptr) << p.id;
    EXPECT_EQ(c->accept, p.accept) << p.id;
    EXPECT_STREQ(c->undoKey, p.undo) << p.id;
  }
  EXPECT_EQ(EnhanceUndoName(*FindEnhanceCommand(kCmdBm3d)), "BM3D");
  EXPECT_TRUE(FindEnhanceCommand(kCmdBm3d)->microscopeOnly);
  EXPECT_TRUE(FindEnhanceCommand(kCmdWhiteBalance)->microscopeOnly);

  // Works out the facts afresh for each image, with only the selection left to the caller. The id
  // must be in the table, since the lookup result is dereferenced unchecked.
  const auto enabled = [](std::int32_t id, const PackedDib& image, bool selection) {
    return EnhanceEnabled(*FindEnhanceCommand(id), FactsOf(image, true, selection, 0, false), IsGreyPalette(image));
  };
  // 16-bit grey: the bilateral group is off although its rule accepts it; BM3D is on.
  const PackedDib grey16 = DeepGreyImage(1, 1, 16, {5});
  for (std::int32_t id : {kCmdBilateral, kCmdWiener, kCmdUnsharpMask, kCmdLaplacianSharpen, kCmdAmsr, kCmdDeinterlace})
    EXPECT_FALSE(enabled(id, grey16, false)) << id;
  // Being enabled and being accepted are separate answers: rule C refuses 16-bit grey with a
  // message, yet the command is on for it.
  EXPECT_TRUE(enabled(kCmdBm3d, grey16, false));
  const PackedDib rgb24 = ColourImage(1, 1, 24, {{1, 2, 3}});
  // This pair differs only in the selection flag, so White Balance depends on a selection and not
  // just on the depth.
  EXPECT_FALSE(enabled(kCmdWhiteBalance, rgb24, false));
  EXPECT_TRUE(enabled(kCmdWhiteBalance, rgb24, true));
  EXPECT_TRUE(enabled(kCmdDecolorization, rgb24, false));
  EXPECT_FALSE(enabled(kCmdDecolorization, DeepColourImage(1, 1, 48, {{{1, 2, 3}}}), false));
  // The second argument of FactsOf is false here, where the lambda passes true. That turns Wiener
  // off although its rule B accepts 24 bits.
  EXPECT_FALSE(EnhanceEnabled(*FindEnhanceCommand(kCmdWiener), FactsOf(rgb24, false, false, 0, false), false));
}

// Runs commands against a real undo history and counts the callbacks they make. target_ is built
// from the members above it, so it has to stay declared after them.
class EnhanceFrame : public ::testing::Test {
 protected:
  void SetUp() override {
    // The history starts with one entry for the opened image, so a count of 1 means that no
    // command has recorded anything.
    undotest::OpenIntoHistory(histories_, owner_, image_, "e.bmp");
  }
  EnhanceOutcome Run(std::int32_t id) {
    return RunEnhanceCommand(target_, *FindEnhanceCommand(id), DirectOperation(id));
  }
  std::size_t Entries() { return histories_.FindUndoList(owner_)->entries().size(); }

  int key_ = 0;
  // The address of key_ serves as a non-null handle that no other live fixture shares.
  undo::UndoOwner owner_ = reinterpret_cast<undo::UndoOwner>(&key_);
  undo::UndoHistories histories_;
  PackedDib image_ = ColourImage(4, 4, 24, std::vector<Rgb>(16, Rgb{200, 100, 50}));
  int layouts_ = 0, edits_ = 0;
  CommandTarget target_{histories_, owner_, image_, [this] { ++layouts_; }, [this] { ++edits_; }, {}};
};

TEST_F(EnhanceFrame, DirectOperationsRecordOneEntryEach) {
  const auto original = BlockBytes(image_);
  // Byte 0 is the blue component of the first stored pixel, so 50 becomes 0. The write goes
  // straight to the pixels and records no undo entry.
  image_.Pixels()[0] = 0;  // one dark pixel so the operations change something
  const auto changed = BlockBytes(image_);
  // The commands run one after another on the same image, each taking the previous one's result.
  for (std::int32_t id : {kCmdWiener, kCmdLaplacianSharpen, kCmdDeinterlace, kCmdAmsr}) {
    SCOPED_TRACE(id);
    const std::size_t before = Entries();
    EXPECT_EQ(Run(id).kind, EnhanceOutcome::Done);
    EXPECT_EQ(Entries(), before + 1);
    EXPECT_EQ(histories_.FindUndoList(owner_)->entries().back().name, EnhanceUndoName(*FindEnhanceCommand(id)));
  }
  EXPECT_EQ(edits_, 4);
  // These operations keep the image's size and depth, so only the edit callback fires;
  // Decolorization, which changes the depth, is the contrast.
  EXPECT_EQ(layouts_, 0);
  for (int i = 0; i < 4; ++i) histories_.UndoStep();
  // Four undos end at the image with the dark pixel, not at the one opened in SetUp: the direct
  // write came before the first command and is part of what that command started from.
  EXPECT_EQ(BlockBytes(image_), changed);
  EXPECT_NE(changed, original);
  // Operations that need a dialog are not run by the frame.
  EXPECT_FALSE(DirectOperation(kCmdNonLocalMeans));
  // An empty operation is reported as NotRun, not as a failure, so there is no error code to show.
  EXPECT_EQ(RunEnhanceCommand(target_, *FindEnhanceCommand(kCmdNonLocalMeans), {}).kind, EnhanceOutcome::NotRun);
}

TEST_F(EnhanceFrame, DecolorizationReplacesTheImageAndUndoBringsBackTwentyFourBits) {
  const auto original = BlockBytes(image_);
  ASSERT_EQ(Run(kCmdDecolorization).kind, EnhanceOutcome::Done);
  EXPECT_EQ(image_.Header().biBitCount, 8);
  EXPECT_TRUE(IsGreyPalette(image_));
  // Going from 24 to 8 bits calls for a new layout as well as the edit notice, once each.
  EXPECT_EQ(layouts_, 1);
  EXPECT_EQ(edits_, 1);
  histories_.UndoStep();
  EXPECT_EQ(image_.Header().biBitCount, 24);
  EXPECT_EQ(BlockBytes(image_), original);
}

// Images are assigned straight to image_, past the history, so the single entry from SetUp must
// still be the only one at the end.
TEST_F(EnhanceFrame, RefusalsAndFailuresRecordNothing) {
  // A grey palette out of index order: refused with the message.
  image_ = PaletteImage(2, 2, 8, {{255, 255, 255}, {0, 0, 0}}, {0, 1, 1, 0});
  EXPECT_EQ(Run(kCmdWiener).kind, EnhanceOutcome::RefusedWithMessage);
  // Decolorization of a deep image: silently.
  image_ = DeepColourImage(1, 1, 48, {{{1, 2, 3}}});
  EXPECT_EQ(Run(kCmdDecolorization).kind, EnhanceOutcome::RefusedSilently);
  // An operation with a negative result: its code comes back, nothing is recorded.
  image_ = ColourImage(2, 2, 24, std::vector<Rgb>(4, Rgb{1, 2, 3}));
  // Rule B accepts this 24-bit image, so the operation really is called and its negative result
  // travels back in the outcome.
  const EnhanceOutcome failed = RunEnhanceCommand(target_, *FindEnhanceCommand(kCmdWiener),
                                                  [](PackedDib&) { return kQuexOutOfMemory; });
  EXPECT_EQ(failed.kind, EnhanceOutcome::Failed);
  EXPECT_STREQ(ProcessingErrorKey(failed.result), "ids_memory");
  EXPECT_STREQ(ProcessingErrorKey(kQuexFail), "ids_actionfailed");
  // Zero is no error and has no text, so a caller must expect a null key.
  EXPECT_EQ(ProcessingErrorKey(0), nullptr);
  EXPECT_EQ(Entries(), 1u);
  // Both counters only go up, so a sum of 0 means neither callback ran.
  EXPECT_EQ(edits_ + layouts_, 0);
}

TEST_F(EnhanceFrame, WhiteBalanceThroughTheCameraLibrary) {
  // Blue 50, green 100, red 200 everywhere: gains 4, 2 and 1 bring every channel to 200.
  ASSERT_EQ(RunWhiteBalance(target_, &DllAwbOnce, 0.f, 0.f, 4.f, 4.f).kind, EnhanceOutcome::Done);
  EXPECT_EQ(ColourAt(image_, 0, 0), (Rgb{200, 200, 200}));
  // The corner opposite the first check, to show that the rectangle from 0 to 4 covers the whole
  // image.
  EXPECT_EQ(ColourAt(image_, 3, 3), (Rgb{200, 200, 200}));
  EXPECT_EQ(histories_.FindUndoList(owner_)->entries().back().name, lumavist::ui::UiText("ids_whitebalance"));
  EXPECT_EQ(Entries(), 2u);
  // A balanced image: the library changes nothing and answers 1; nothing is recorded.
  EXPECT_EQ(RunWhiteBalance(target_, &DllAwbOnce, 0.f, 0.f, 4.f, 4.f).kind, EnhanceOutcome::Failed);
  // A one-pixel selection, a missing entry point and a grey image do nothing.
  EXPECT_EQ(RunWhiteBalance(target_, &DllAwbOnce, 1.f, 1.f, 2.f, 2.f).kind, EnhanceOutcome::NotRun);
  EXPECT_EQ(RunWhiteBalance(target_, nullptr, 0.f, 0.f, 4.f, 4.f).kind, EnhanceOutcome::NotRun);
  image_ = GreyImage(4, 4, std::vector<std::uint8_t>(16, 9));
  EXPECT_EQ(RunWhiteBalance(target_, &DllAwbOnce, 0.f, 0.f, 4.f, 4.f).kind, EnhanceOutcome::NotRun);
  // Still the opening entry and the one successful balance: none of the four later calls added to
  // them.
  EXPECT_EQ(Entries(), 2u);
}

}  // namespace
