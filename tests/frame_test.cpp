// SPDX-License-Identifier: MIT
// In-process tests of the demo frame: the frame loop's rules with events pushed into
// SDL's queue of a real window, the exits of openWindow, and the state initScene leaves.
#include "demo.h"

#include <SDL_opengl.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

using testing::EndsWith;
using testing::ExitedWithCode;
using testing::MatchesRegex;

namespace {

std::string seen; // what the handlers were called with, in order

void note(const std::string &what) {
  seen += what + " ";
  fprintf(stderr, "%s ", what.c_str()); // for death tests, which see only stderr
}
void noteBegin() {
  note("begin");
}
void noteKeyDown(const SDL_Event &event) {
  note("down:" + std::to_string(event.key.keysym.sym));
}
void noteKeyUp(const SDL_Event &event) {
  note("up:" + std::to_string(event.key.keysym.sym));
}
void noteUpdate() {
  note("update");
}
void noteDraw() {
  note("draw");
}

const FrameHandlers noting = {noteBegin, noteKeyDown, noteKeyUp, noteUpdate, noteDraw};

struct Pushed {
  Uint8 type;
  SDLKey sym;
};

void push(const std::vector<Pushed> &events) {
  for (const Pushed &pushed : events) {
    SDL_Event event = {};
    event.type = pushed.type;
    if (pushed.type == SDL_KEYDOWN || pushed.type == SDL_KEYUP) {
      event.key.state = pushed.type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
      event.key.keysym.sym = pushed.sym;
    }
    ASSERT_EQ(SDL_PushEvent(&event), 0);
  }
}

class FrameLoop : public testing::Test {
protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(openWindow());
  }
  void SetUp() override {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
    } // the window's own events, so that each test owns the queue
    seen.clear();
  }
};

TEST_F(FrameLoop, QuitFinishesTheIterationDrawsOnceMoreAndReturnsZero) {
  push({{SDL_QUIT, SDLK_UNKNOWN}});
  EXPECT_EQ(runFrameLoop(noting), 0);
  EXPECT_EQ(seen, "begin update draw ");
}

TEST_F(FrameLoop, EventsAroundQuitAreHandledInOrderInTheSameDrain) {
  push({{SDL_KEYDOWN, SDLK_a},
        {SDL_QUIT, SDLK_UNKNOWN},
        {SDL_KEYUP, SDLK_a},
        {SDL_KEYDOWN, SDLK_F11},
        {SDL_KEYUP, SDLK_RETURN}});
  EXPECT_EQ(runFrameLoop(noting), 0);
  EXPECT_EQ(seen, "begin down:97 up:97 down:292 up:13 update draw ");
}

TEST_F(FrameLoop, EveryOtherEventIsIgnored) {
  push({{SDL_MOUSEMOTION, SDLK_UNKNOWN},
        {SDL_MOUSEBUTTONDOWN, SDLK_UNKNOWN},
        {SDL_MOUSEBUTTONUP, SDLK_UNKNOWN},
        {SDL_ACTIVEEVENT, SDLK_UNKNOWN},
        {SDL_VIDEOEXPOSE, SDLK_UNKNOWN},
        {SDL_VIDEORESIZE, SDLK_UNKNOWN},
        {SDL_USEREVENT, SDLK_UNKNOWN},
        {SDL_QUIT, SDLK_UNKNOWN}});
  EXPECT_EQ(runFrameLoop(noting), 0);
  EXPECT_EQ(seen, "begin update draw ");
}

TEST_F(FrameLoop, AProgramWithoutHandlersStillDrainsAndSwaps) {
  push({{SDL_KEYDOWN, SDLK_a}, {SDL_QUIT, SDLK_UNKNOWN}});
  const FrameHandlers none = {};
  EXPECT_EQ(runFrameLoop(none), 0);
  SDL_Event event;
  EXPECT_EQ(SDL_PollEvent(&event), 0);
}

struct EscapeCase {
  const char *name;
  std::vector<Pushed> events;
  const char *handled; // what the handlers see before the process ends
};

class EscapeEnds : public FrameLoop, public testing::WithParamInterface<EscapeCase> {};

TEST_P(EscapeEnds, TheProcessAtOnceWithStatusZero) {
  EXPECT_EXIT(
      {
        push(GetParam().events);
        runFrameLoop(noting);
      },
      ExitedWithCode(0), EndsWith(GetParam().handled));
}

INSTANTIATE_TEST_SUITE_P(
    , EscapeEnds,
    testing::Values(
        EscapeCase{
            "KeyDown", {{SDL_KEYDOWN, SDLK_ESCAPE}, {SDL_KEYDOWN, SDLK_a}}, "begin "},
        EscapeCase{
            "KeyUp", {{SDL_KEYUP, SDLK_ESCAPE}, {SDL_QUIT, SDLK_UNKNOWN}}, "begin "},
        EscapeCase{
            "AfterOtherKeys",
            {{SDL_KEYDOWN, SDLK_UP}, {SDL_KEYUP, SDLK_UP}, {SDL_KEYDOWN, SDLK_ESCAPE}},
            "begin down:273 up:273 "},
        EscapeCase{
            "AfterQuitInTheSameDrain",
            {{SDL_QUIT, SDLK_UNKNOWN}, {SDL_KEYDOWN, SDLK_a}, {SDL_KEYUP, SDLK_ESCAPE}},
            "begin down:97 "}),
    [](const testing::TestParamInfo<EscapeCase> &info) { return info.param.name; });

// Sends standard output to a file and, at exit, copies it to standard error after
// "stdout:", so that a death test, which sees only stderr, tells the two streams apart.
void tapStdout() {
  static FILE *tap = tmpfile();
  fflush(stdout);
  dup2(fileno(tap), STDOUT_FILENO);
  atexit([] {
    fflush(stdout);
    rewind(tap);
    std::string text;
    for (int c; (c = fgetc(tap)) != EOF;)
      text += char(c);
    fprintf(stderr, "stdout:%s", text.c_str());
  });
}

TEST(OpenWindow, SdlThatCannotStartEndsWithStatusOneAndAMessageOnStderr) {
  EXPECT_EXIT(
      {
        tapStdout();
        setenv("SDL_VIDEODRIVER", "no_such_driver", 1);
        openWindow();
        fprintf(stderr, "returned");
      },
      ExitedWithCode(1), MatchesRegex("No se puede inicializar SDL: [^\n]+\nstdout:"));
}

TEST(OpenWindow, AWindowThatCannotOpenReportsFailureWithAMessageOnStdout) {
  EXPECT_EXIT(
      {
        tapStdout();
        setenv("SDL_VIDEODRIVER", "dummy", 1); // a driver without OpenGL
        exit(openWindow() ? 0 : 1);
      },
      ExitedWithCode(1),
      MatchesRegex("stdout:No se puede definir el \"video mode\": [^\n]+\n"));
}

TEST_F(FrameLoop, TheWindowIsA640By480DoubleBufferedOpenGLSurface) {
  const SDL_Surface *screen = SDL_GetVideoSurface();
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(screen->w, 640);
  EXPECT_EQ(screen->h, 480);
  EXPECT_TRUE(screen->flags & SDL_OPENGL);
  int doubleBuffered = 0;
  SDL_GL_GetAttribute(SDL_GL_DOUBLEBUFFER, &doubleBuffered);
  EXPECT_EQ(doubleBuffered, 1);
}

// Reads the frame being drawn, before its swap, from whichever buffer the library draws
// into: the window's back buffer on the classic SDL 1.2, a framebuffer object of its own
// on sdl12-compat, where naming GL_BACK or GL_FRONT as the read buffer is an error.
GLubyte drawnLevel = 0;
void drawGreyAndRead() {
  glClearColor(0.3f, 0.3f, 0.3f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  GLubyte rgba[4] = {};
  glReadPixels(320, 240, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
  drawnLevel = rgba[0] == rgba[1] && rgba[1] == rgba[2] ? rgba[0] : 0;
}

TEST_F(FrameLoop, TheDrawingStepDrawsIntoTheFrameThatIsSwapped) {
  push({{SDL_QUIT, SDLK_UNKNOWN}});
  FrameHandlers reading = {};
  reading.drawFrame = drawGreyAndRead;
  glGetError();
  EXPECT_EQ(runFrameLoop(reading), 0);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  EXPECT_THAT(int(drawnLevel), testing::AnyOf(76, 77)); // 0.3 of 255
}

std::vector<double> matrix(GLenum which) {
  std::vector<double> m(16);
  glGetDoublev(which, m.data());
  return m;
}

TEST_F(FrameLoop, InitSceneLeavesTheSameStateEveryTime) {
  const std::vector<double> identity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  const double f = 2.414213562373095; // 1 / tan(22.5 degrees)
  const double near = 0.1f, far = 100.0;
  const std::vector<double> perspective = {f * 3 / 4,
                                           0,
                                           0,
                                           0,
                                           0,
                                           f,
                                           0,
                                           0,
                                           0,
                                           0,
                                           (far + near) / (near - far),
                                           -1,
                                           0,
                                           0,
                                           2 * far * near / (near - far),
                                           0};
  for (int call = 1; call <= 2; ++call) {
    glMatrixMode(GL_MODELVIEW);
    glTranslatef(1, 2, 3); // leftovers that a second call must not keep
    initScene();
    GLfloat clear[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    EXPECT_THAT(clear, testing::ElementsAre(0, 0, 0, 1));
    GLint depthFunc = 0, mode = 0;
    glGetIntegerv(GL_DEPTH_FUNC, &depthFunc);
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_EQ(depthFunc, GL_LEQUAL);
    EXPECT_EQ(mode, GL_MODELVIEW);
    EXPECT_EQ(matrix(GL_MODELVIEW_MATRIX), identity);
    std::vector<double> projection = matrix(GL_PROJECTION_MATRIX);
    for (int i = 0; i < 16; ++i)
      EXPECT_NEAR(projection[i], perspective[i], 1e-6) << i;
  }
}

// ctest runs this binary once on each SDL 1.2 library (see tests/CMakeLists.txt) and
// names in DEMO_SDL_DIR the directory this run's library must be loaded from.
TEST(Library, IsTheSdlThisRunIsFor) {
  const char *expected = getenv("DEMO_SDL_DIR");
  if (expected == nullptr) GTEST_SKIP() << "DEMO_SDL_DIR is not set: ctest sets it";
  std::set<std::string> loaded;
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);) {
    size_t path = line.find('/');
    if (path != std::string::npos &&
        line.find("/libSDL-1.2.so", path) != std::string::npos)
      loaded.insert(std::filesystem::canonical(line.substr(path)).parent_path());
  }
  EXPECT_THAT(loaded,
              testing::ElementsAre(std::filesystem::canonical(expected).string()));
}

} // namespace
