#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <FL/x.H>
#include <X11/Xlib-xcb.h>
#include <xcb/xcb.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/x_requests.h"

namespace {

using tamblor::x::RequestWriter;

std::vector<XErrorEvent> errors;

int Record(Display*, XErrorEvent* e) {
  errors.push_back(*e);
  return 0;
}

// A row of four pixels, and a GC of each of four colours, on FLTK's display.
class XRequestsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fl_open_display();
    d = fl_display;
    c = XGetXCBConnection(d);
    row = XCreatePixmap(d, RootWindow(d, fl_screen), 4, 1, DefaultDepth(d, fl_screen));
    for (std::size_t i = 0; i < gcs.size(); ++i) {
      XGCValues values;
      values.foreground = colours[i];
      gcs[i] = XCreateGC(d, row, GCForeground, &values);
    }
    XSync(d, False);
    errors.clear();
    previous = XSetErrorHandler(Record);
  }

  void TearDown() override {
    XSync(d, False);
    XSetErrorHandler(previous);
    for (GC gc : gcs) XFreeGC(d, gc);
    XFreePixmap(d, row);
    XSync(d, False);
  }

  // What the writer's image of the row answers.
  std::vector<std::uint32_t> Row(RequestWriter& requests) {
    const unsigned int asked = requests.GetImage(row, 0, 0, 4);
    requests.Send();
    xcb_get_image_reply_t* image = xcb_get_image_reply(c, {asked}, nullptr);
    std::vector<std::uint32_t> pixels;
    if (!image) return pixels;
    const std::uint8_t* data = xcb_get_image_data(image);
    for (int i = 0; i + 4 <= xcb_get_image_data_length(image); i += 4) {
      std::uint32_t pixel;
      std::memcpy(&pixel, data + i, 4);
      pixels.push_back(pixel & 0xFFFFFF);
    }
    std::free(image);
    return pixels;
  }

  xcb_rectangle_t From(int x) { return {static_cast<std::int16_t>(x), 0, 4, 1}; }

  Display* d = nullptr;
  xcb_connection_t* c = nullptr;
  Pixmap row = 0;
  const std::array<std::uint32_t, 4> colours{0x102030, 0x405060, 0x708090, 0xA0B0C0};
  std::array<GC, 4> gcs{};
  XErrorHandler previous = nullptr;
};

// Requests made through Xlib and XCB between the writer's go out after the writer's made
// before them, and each library's sequence numbers stay right.
TEST_F(XRequestsTest, KeepsTheOrderOfAllRequests) {
  RequestWriter requests(d);
  requests.PolyFillRectangle(row, XGContextFromGC(gcs[0]), From(0));
  XFillRectangle(d, row, gcs[1], 1, 0, 3, 1);
  requests.PolyFillRectangle(row, XGContextFromGC(gcs[2]), From(2));
  const xcb_rectangle_t last{3, 0, 1, 1};
  xcb_poly_fill_rectangle(c, row, XGContextFromGC(gcs[3]), 1, &last);
  EXPECT_EQ(Row(requests),
            (std::vector<std::uint32_t>{colours[0], colours[1], colours[2], colours[3]}));

  std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
  const unsigned int written = requests.PolyFillRectangle(row, XGContextFromGC(gcs[1]), From(0));
  XNoOp(d);
  EXPECT_EQ(NextRequest(d) - 1, written + 1);
  XSync(d, False);
  EXPECT_TRUE(errors.empty());
}

// More than the buffer holds goes out in several writes, numbered without a gap.
TEST_F(XRequestsTest, NumbersWhatOutgrowsItsBufferWithoutAGap) {
  RequestWriter requests(d);
  unsigned int first = 0, last = 0;
  for (int i = 0; i < 500; ++i) {
    last = requests.PolyFillRectangle(row, XGContextFromGC(gcs[i % 2]), From(0));
    if (i == 0) first = last;
  }
  EXPECT_EQ(last - first, 499u);
  EXPECT_EQ(Row(requests), std::vector<std::uint32_t>(4, colours[1]));
}

// A failing request of the writer's reaches no error handler, whichever library reads its
// error; another's still does.
TEST_F(XRequestsTest, KeepsOnlyItsOwnErrorsFromTheHandler) {
  {
    RequestWriter requests(d);
    const Pixmap gone = XCreatePixmap(d, row, 1, 1, DefaultDepth(d, fl_screen));
    XFreePixmap(d, gone);
    requests.CopyArea(gone, row, XGContextFromGC(gcs[0]), 0, 0, 0, 0, 1, 1);
    EXPECT_EQ(Row(requests).size(), 4u);
    requests.PolyFillRectangle(gone, XGContextFromGC(gcs[0]), From(0));
    requests.Send();
    XSync(d, False);
    EXPECT_TRUE(errors.empty());

    XFillRectangle(d, gone, gcs[0], 0, 0, 1, 1);
    const unsigned long serial = NextRequest(d) - 1;
    XSync(d, False);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].serial, serial);
    EXPECT_EQ(errors[0].error_code, BadDrawable);
  }
  // The writer gone, the handler it stood in front of is back.
  EXPECT_EQ(XSetErrorHandler(Record), Record);
}

}  // namespace
