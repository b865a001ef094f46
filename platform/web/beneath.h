// SPDX-License-Identifier: MIT
// Put before every source of the browser build (-include): the calls that WebGL 1 or
// emscripten's SDL take otherwise than the desktop go to the translations in sdl.cpp,
// and every GL and GLU call, with SDL's buffer swap, goes with its file and line to the
// layer beneath the programs (probe.cpp), which the frame recorder follows and which
// draws with WebGL (fixed_function.cpp).
// The SDL names change before SDL's headers, so that their declarations follow; the GL
// and GLU names change after GL's headers, whose declarations stay as they are, each to
// a call of the same function that knows the file and line of the name: the line where
// the call starts, as the desktop's debug information gives it, also when the call is
// written over several lines.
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

// One GL function, made where the program names it, with that function's own
// parameters: it takes the function's place in the program's call.
template <class Function> struct Entry;
template <class Result, class... Parameters> struct Entry<Result(Parameters...)> {
  record::Command command;
  record::Site site;
  Result operator()(Parameters... arguments) const {
    double result = pass(record::callOf(command, site, arguments...));
    if constexpr (!std::is_void_v<Result>) return Result(result);
  }
};

} // namespace demo

// clang-format off
#define DEMO_CALL(name)                                                                  \
  demo::Entry<decltype(::name)>{record::Command::name, record::Site{__FILE__, __LINE__}}
// clang-format on

#define glBegin DEMO_CALL(glBegin)
#define glEnd DEMO_CALL(glEnd)
#define glVertex2f DEMO_CALL(glVertex2f)
#define glVertex3f DEMO_CALL(glVertex3f)
#define glVertex4f DEMO_CALL(glVertex4f)
#define glVertex2d DEMO_CALL(glVertex2d)
#define glVertex3d DEMO_CALL(glVertex3d)
#define glVertex4d DEMO_CALL(glVertex4d)
#define glVertex2i DEMO_CALL(glVertex2i)
#define glVertex3i DEMO_CALL(glVertex3i)
#define glColor3f DEMO_CALL(glColor3f)
#define glColor4f DEMO_CALL(glColor4f)
#define glColor3d DEMO_CALL(glColor3d)
#define glColor4d DEMO_CALL(glColor4d)
#define glColor3ub DEMO_CALL(glColor3ub)
#define glColor4ub DEMO_CALL(glColor4ub)
#define glTexCoord2f DEMO_CALL(glTexCoord2f)
#define glTexCoord2d DEMO_CALL(glTexCoord2d)
#define glNormal3f DEMO_CALL(glNormal3f)
#define glClear DEMO_CALL(glClear)
#define glClearColor DEMO_CALL(glClearColor)
#define glClearDepth DEMO_CALL(glClearDepth)
#define glEnable DEMO_CALL(glEnable)
#define glDisable DEMO_CALL(glDisable)
#define glDepthFunc DEMO_CALL(glDepthFunc)
#define glShadeModel DEMO_CALL(glShadeModel)
#define glCullFace DEMO_CALL(glCullFace)
#define glFrontFace DEMO_CALL(glFrontFace)
#define glPolygonMode DEMO_CALL(glPolygonMode)
#define glBlendFunc DEMO_CALL(glBlendFunc)
#define glViewport DEMO_CALL(glViewport)
#define glMatrixMode DEMO_CALL(glMatrixMode)
#define glLoadIdentity DEMO_CALL(glLoadIdentity)
#define glLoadMatrixf DEMO_CALL(glLoadMatrixf)
#define glLoadMatrixd DEMO_CALL(glLoadMatrixd)
#define glMultMatrixf DEMO_CALL(glMultMatrixf)
#define glMultMatrixd DEMO_CALL(glMultMatrixd)
#define glTranslatef DEMO_CALL(glTranslatef)
#define glTranslated DEMO_CALL(glTranslated)
#define glScalef DEMO_CALL(glScalef)
#define glScaled DEMO_CALL(glScaled)
#define glRotatef DEMO_CALL(glRotatef)
#define glRotated DEMO_CALL(glRotated)
#define glPushMatrix DEMO_CALL(glPushMatrix)
#define glPopMatrix DEMO_CALL(glPopMatrix)
#define glOrtho DEMO_CALL(glOrtho)
#define glFrustum DEMO_CALL(glFrustum)
#define gluPerspective DEMO_CALL(gluPerspective)
#define gluOrtho2D DEMO_CALL(gluOrtho2D)
#define gluLookAt DEMO_CALL(gluLookAt)
#define glGenTextures DEMO_CALL(glGenTextures)
#define glDeleteTextures DEMO_CALL(glDeleteTextures)
#define glBindTexture DEMO_CALL(glBindTexture)
#define glTexParameteri DEMO_CALL(glTexParameteri)
#define glTexImage2D DEMO_CALL(glTexImage2D)
#define glTexEnvi DEMO_CALL(glTexEnvi)
#define glPixelStorei DEMO_CALL(glPixelStorei)
#define glHint DEMO_CALL(glHint)
#define glLineWidth DEMO_CALL(glLineWidth)
#define glPointSize DEMO_CALL(glPointSize)
#define glFlush DEMO_CALL(glFlush)
#define glFinish DEMO_CALL(glFinish)
#define glGetError DEMO_CALL(glGetError)
#define glGetIntegerv DEMO_CALL(glGetIntegerv)
#define SDL_GL_SwapBuffers DEMO_CALL(SDL_GL_SwapBuffers)
#endif
