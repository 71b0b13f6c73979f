#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <FL/x.H>
#include <X11/Xlib-xcb.h>
#include <xcb/xcb.h>

#include <dlfcn.h>
#include <sys/socket.h>
#include <sys/uio.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/x_requests.h"
#include "tests/support/captured_stream.h"

// Every write to the connection, as it goes through XCB or past it.
struct Write {
  int vectors;
  std::size_t bytes;
};
std::vector<Write> writes;
int sentPastXcb = 0;

extern "C" int xcb_writev(xcb_connection_t* c, iovec* vector, int count, uint64_t requests) {
  using Writev = int (*)(xcb_connection_t*, iovec*, int, uint64_t);
  static const auto real = reinterpret_cast<Writev>(dlsym(RTLD_NEXT, "xcb_writev"));
  std::size_t bytes = 0;
  for (int i = 0; i < count; ++i) bytes += vector[i].iov_len;
  writes.push_back({count, bytes});
  return real(c, vector, count, requests);
}

extern "C" ssize_t send(int fd, const void* data, std::size_t bytes, int flags) {
  using Send = ssize_t (*)(int, const void*, std::size_t, int);
  static const auto real = reinterpret_cast<Send>(dlsym(RTLD_NEXT, "send"));
  if (fl_display && fd == ConnectionNumber(fl_display)) ++sentPastXcb;
  return real(fd, data, bytes, flags);
}

namespace {

using tamblor::x::Answer;
using tamblor::x::RequestWriter;
using tamblor::x::Written;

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

// An error is kept from the handler when it is read within the writer's last kScreenedSends
// writes, counting the one that wrote its request; read later, it reaches the handler.
TEST_F(XRequestsTest, ScreensTheErrorsOfItsLastWrites) {
  RequestWriter requests(d);
  const Pixmap gone = XCreatePixmap(d, row, 1, 1, DefaultDepth(d, fl_screen));
  XFreePixmap(d, gone);
  XSync(d, False);
  for (const std::size_t later :
       {RequestWriter::kScreenedSends - 1, RequestWriter::kScreenedSends}) {
    errors.clear();
    requests.PolyFillRectangle(gone, XGContextFromGC(gcs[0]), From(0));
    for (std::size_t i = 0; i <= later; ++i) {
      requests.PolyFillRectangle(row, XGContextFromGC(gcs[0]), From(0));
      requests.Send();
    }
    XSync(d, False);
    EXPECT_EQ(errors.size(), later < RequestWriter::kScreenedSends ? 0u : 1u) << later;
  }
}

// A screened error is told on standard error, with its request, only when the environment
// asks for it.
TEST_F(XRequestsTest, TellsTheErrorsItScreensOnlyWhenAsked) {
  const Pixmap gone = XCreatePixmap(d, row, 1, 1, DefaultDepth(d, fl_screen));
  XFreePixmap(d, gone);
  XSync(d, False);
  for (const bool asked : {false, true}) {
    SCOPED_TRACE(asked ? "asked" : "not asked");
    if (asked)
      setenv("TAMBLOR_X_ERRORS", "1", 1);
    else
      unsetenv("TAMBLOR_X_ERRORS");
    RequestWriter requests(d);
    tamblor::testing::CapturedStream standardError(2);
    const unsigned int copy =
        requests.CopyArea(gone, row, XGContextFromGC(gcs[0]), 0, 0, 0, 0, 1, 1);
    EXPECT_EQ(Row(requests).size(), 4u);
    XSync(d, False);
    const std::string told = standardError.Release();
    EXPECT_TRUE(errors.empty());
    if (!asked) {
      EXPECT_EQ(told, "");
      continue;
    }
    char resource[32];
    std::snprintf(resource, sizeof resource, "resource 0x%lx,", gone);
    EXPECT_NE(told.find("X error " + std::to_string(BadDrawable)), std::string::npos) << told;
    EXPECT_NE(told.find("request " + std::to_string(XCB_COPY_AREA) + ".0,"), std::string::npos)
        << told;
    EXPECT_NE(told.find(resource), std::string::npos) << told;
    EXPECT_NE(told.find("sequence " + std::to_string(copy) + "\n"), std::string::npos) << told;
  }
  unsetenv("TAMBLOR_X_ERRORS");
}

// Whatever the socket takes, every write goes through xcb_writev with something in it.
TEST_F(XRequestsTest, WritesOnlyThroughXcbAndNeverNothing) {
  RequestWriter requests(d);
  writes.clear();
  sentPastXcb = 0;
  for (int i = 0; i < 300; ++i) {
    requests.PolyFillRectangle(row, XGContextFromGC(gcs[i % 2]), From(0));
    if (i % 7 == 0) requests.Send();
  }
  EXPECT_EQ(Row(requests).size(), 4u);
  EXPECT_EQ(sentPastXcb, 0);
  ASSERT_FALSE(writes.empty());
  for (const Write& w : writes) {
    EXPECT_GE(w.vectors, 1);
    EXPECT_GE(w.bytes, 1u);
  }
}

// XCB numbers what it reads from the low 16 bits of a sequence number, so the first request
// after the writer takes the socket causes a reply, and one at least every 65535: a request
// that causes none gets a GetInputFocus before it, one with a reply needs none.
TEST_F(XRequestsTest, LetsARequestWithAReplyOpenEachTurnAndEvery65535) {
  RequestWriter requests(d);
  const auto fill = [&] {
    return requests.PolyFillRectangle(row, XGContextFromGC(gcs[0]), From(0));
  };
  const auto xcbTurn = [&] { return xcb_get_input_focus(c).sequence; };

  unsigned int before = xcbTurn();
  EXPECT_EQ(fill(), before + 2);
  before = xcbTurn();
  EXPECT_EQ(requests.GetImage(row, 0, 0, 4), before + 1);
  EXPECT_EQ(fill(), before + 2);

  const unsigned int first = fill();
  unsigned int last = first;
  for (int i = 0; i < 70000; ++i) last = fill();
  EXPECT_EQ(last - first, 70000u + 1);
  // The replies put in are discarded, and every answer still finds its request.
  XSync(d, False);
  EXPECT_EQ(Row(requests), std::vector<std::uint32_t>(4, colours[0]));
  EXPECT_TRUE(errors.empty());
}

template <typename Request>
concept WaitedPastTheWriter = requires(xcb_connection_t* c, Request r,
                                       Answer<xcb_get_image_reply_t>& a) {
  tamblor::x::Wait(c, r, a);
};
template <typename Request>
concept TakenPastTheWriter = requires(xcb_connection_t* c, Request& r,
                                      Answer<xcb_get_image_reply_t>& a) {
  tamblor::x::Take(c, r, true, a);
};

// The writer's requests are answered only through it, which writes them first: XCB writes
// nothing while the writer owns the socket, so a wait past it would last for ever.
TEST_F(XRequestsTest, AnswersItsRequestsOnlyAfterWritingThem) {
  static_assert(!WaitedPastTheWriter<Written> && !TakenPastTheWriter<Written>);
  static_assert(WaitedPastTheWriter<unsigned int> && TakenPastTheWriter<unsigned int>);
  RequestWriter requests(d);
  requests.PolyFillRectangle(row, XGContextFromGC(gcs[2]), From(0));
  Answer<xcb_get_image_reply_t> image;
  requests.Wait(requests.GetImage(row, 0, 0, 4), image);
  EXPECT_TRUE(image);
  Written asked = requests.GetImage(row, 0, 0, 4);
  Answer<xcb_get_image_reply_t> again;
  EXPECT_TRUE(requests.Take(asked, true, again));
  EXPECT_TRUE(again);
  EXPECT_EQ(static_cast<unsigned int>(asked), 0u);
}

}  // namespace
