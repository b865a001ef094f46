// Put before every source of the browser build (-include): the calls that WebGL 1 or
// emscripten's SDL take otherwise than the desktop go to the translations in sdl.cpp,
// and every GL and GLU call, with SDL's buffer swap, goes with its file and line to the
// layer beneath the programs (inspect.cpp), which the frame recorder follows and which
// draws with WebGL (fixed_function.cpp).
// The SDL names change before SDL's headers, so that their declarations follow; the GL
// and GLU calls are wrapped after GL's headers, whose declarations stay as they are.
#pragma once

#ifndef DEMO_TRANSLATIONS
#define SDL_SetVideoMode demoSetVideoMode
#define SDL_Quit demoQuit
#define SDL_CreateRGBSurface demoCreateRGBSurface
#define SDL_FillRect demoFillRect
#define SDL_FreeSurface demoFreeSurface
#define SDL_LockSurface demoLockSurface
#define SDL_UnlockSurface demoUnlockSurface

#include "../record/record.h"
#include <GL/glu.h>
#include <SDL.h>
#include <SDL_opengl.h>
#include <type_traits>

namespace demo {

// The way of a call beneath the program: its result, as a double.
double pass(const record::Call &call);

// A call of one GL function with that function's own parameters, which takes the place
// of the function where the program calls it.
template <class Function> struct Entry;
template <class Result, class... Parameters> struct Entry<Result(Parameters...)> {
  record::Command command;
  Result operator()(const record::Site &site, Parameters... arguments) const {
    double result = pass(record::callOf(command, site, arguments...));
    if constexpr (!std::is_void_v<Result>) return Result(result);
  }
};

} // namespace demo

#define DEMO_CALL(name, ...)                                                             \
  demo::Entry<decltype(::name)>{record::Command::name}(record::Site{__FILE__, __LINE__}, \
                                                       __VA_ARGS__)
#define DEMO_CALL0(name)                                                                 \
  demo::Entry<decltype(::name)>{record::Command::name}(record::Site{__FILE__, __LINE__})

#define glBegin(...) DEMO_CALL(glBegin, __VA_ARGS__)
#define glEnd() DEMO_CALL0(glEnd)
#define glVertex2f(...) DEMO_CALL(glVertex2f, __VA_ARGS__)
#define glVertex3f(...) DEMO_CALL(glVertex3f, __VA_ARGS__)
#define glVertex4f(...) DEMO_CALL(glVertex4f, __VA_ARGS__)
#define glVertex2d(...) DEMO_CALL(glVertex2d, __VA_ARGS__)
#define glVertex3d(...) DEMO_CALL(glVertex3d, __VA_ARGS__)
#define glVertex4d(...) DEMO_CALL(glVertex4d, __VA_ARGS__)
#define glVertex2i(...) DEMO_CALL(glVertex2i, __VA_ARGS__)
#define glVertex3i(...) DEMO_CALL(glVertex3i, __VA_ARGS__)
#define glColor3f(...) DEMO_CALL(glColor3f, __VA_ARGS__)
#define glColor4f(...) DEMO_CALL(glColor4f, __VA_ARGS__)
#define glColor3d(...) DEMO_CALL(glColor3d, __VA_ARGS__)
#define glColor4d(...) DEMO_CALL(glColor4d, __VA_ARGS__)
#define glColor3ub(...) DEMO_CALL(glColor3ub, __VA_ARGS__)
#define glColor4ub(...) DEMO_CALL(glColor4ub, __VA_ARGS__)
#define glTexCoord2f(...) DEMO_CALL(glTexCoord2f, __VA_ARGS__)
#define glTexCoord2d(...) DEMO_CALL(glTexCoord2d, __VA_ARGS__)
#define glNormal3f(...) DEMO_CALL(glNormal3f, __VA_ARGS__)
#define glClear(...) DEMO_CALL(glClear, __VA_ARGS__)
#define glClearColor(...) DEMO_CALL(glClearColor, __VA_ARGS__)
#define glClearDepth(...) DEMO_CALL(glClearDepth, __VA_ARGS__)
#define glEnable(...) DEMO_CALL(glEnable, __VA_ARGS__)
#define glDisable(...) DEMO_CALL(glDisable, __VA_ARGS__)
#define glDepthFunc(...) DEMO_CALL(glDepthFunc, __VA_ARGS__)
#define glShadeModel(...) DEMO_CALL(glShadeModel, __VA_ARGS__)
#define glCullFace(...) DEMO_CALL(glCullFace, __VA_ARGS__)
#define glFrontFace(...) DEMO_CALL(glFrontFace, __VA_ARGS__)
#define glPolygonMode(...) DEMO_CALL(glPolygonMode, __VA_ARGS__)
#define glBlendFunc(...) DEMO_CALL(glBlendFunc, __VA_ARGS__)
#define glViewport(...) DEMO_CALL(glViewport, __VA_ARGS__)
#define glMatrixMode(...) DEMO_CALL(glMatrixMode, __VA_ARGS__)
#define glLoadIdentity() DEMO_CALL0(glLoadIdentity)
#define glLoadMatrixf(...) DEMO_CALL(glLoadMatrixf, __VA_ARGS__)
#define glLoadMatrixd(...) DEMO_CALL(glLoadMatrixd, __VA_ARGS__)
#define glMultMatrixf(...) DEMO_CALL(glMultMatrixf, __VA_ARGS__)
#define glMultMatrixd(...) DEMO_CALL(glMultMatrixd, __VA_ARGS__)
#define glTranslatef(...) DEMO_CALL(glTranslatef, __VA_ARGS__)
#define glTranslated(...) DEMO_CALL(glTranslated, __VA_ARGS__)
#define glScalef(...) DEMO_CALL(glScalef, __VA_ARGS__)
#define glScaled(...) DEMO_CALL(glScaled, __VA_ARGS__)
#define glRotatef(...) DEMO_CALL(glRotatef, __VA_ARGS__)
#define glRotated(...) DEMO_CALL(glRotated, __VA_ARGS__)
#define glPushMatrix() DEMO_CALL0(glPushMatrix)
#define glPopMatrix() DEMO_CALL0(glPopMatrix)
#define glOrtho(...) DEMO_CALL(glOrtho, __VA_ARGS__)
#define glFrustum(...) DEMO_CALL(glFrustum, __VA_ARGS__)
#define gluPerspective(...) DEMO_CALL(gluPerspective, __VA_ARGS__)
#define gluOrtho2D(...) DEMO_CALL(gluOrtho2D, __VA_ARGS__)
#define gluLookAt(...) DEMO_CALL(gluLookAt, __VA_ARGS__)
#define glGenTextures(...) DEMO_CALL(glGenTextures, __VA_ARGS__)
#define glDeleteTextures(...) DEMO_CALL(glDeleteTextures, __VA_ARGS__)
#define glBindTexture(...) DEMO_CALL(glBindTexture, __VA_ARGS__)
#define glTexParameteri(...) DEMO_CALL(glTexParameteri, __VA_ARGS__)
#define glTexImage2D(...) DEMO_CALL(glTexImage2D, __VA_ARGS__)
#define glTexEnvi(...) DEMO_CALL(glTexEnvi, __VA_ARGS__)
#define glPixelStorei(...) DEMO_CALL(glPixelStorei, __VA_ARGS__)
#define glHint(...) DEMO_CALL(glHint, __VA_ARGS__)
#define glLineWidth(...) DEMO_CALL(glLineWidth, __VA_ARGS__)
#define glPointSize(...) DEMO_CALL(glPointSize, __VA_ARGS__)
#define glFlush() DEMO_CALL0(glFlush)
#define glFinish() DEMO_CALL0(glFinish)
#define glGetError() DEMO_CALL0(glGetError)
#define glGetIntegerv(...) DEMO_CALL(glGetIntegerv, __VA_ARGS__)
#define SDL_GL_SwapBuffers() DEMO_CALL0(SDL_GL_SwapBuffers)
#endif
