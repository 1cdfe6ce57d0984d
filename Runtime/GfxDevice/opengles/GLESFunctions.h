#pragma once

// Every OpenGL ES call of the graphics device and the window code goes through
// the table gGL (gGL.glEnable (GL_BLEND)), never to the GL library directly.
// Normally the table holds the library's own functions, so a call costs what a
// call into the shared library costs anyway: one indirect jump. Tests put a
// recording layer in between (GLESRecorder) to count, check and fake calls.
//
// One list below makes the table, its initial values and the recording layer,
// so they cannot drift apart. Each entry says what kind of call it is, which
// is what lets the recorder tell a redundant state change from a draw:
//   Action    draws, clears, uploads, object creation and deletion, pointers
//   Query     reads state back; changes nothing
//   Set       sets one piece of state named by the function alone
//   SetBy1/2  sets the state named by the function and its first one or two
//             arguments (glHint's target, glLightf's light and parameter)
//   Enable/Disable, ClientEnable/ClientDisable: the switch named by argument 0
// A Set kind with "OnUnit" concerns the active texture unit's state.
//
// Threads: main thread only, as the device.

#include "Platform/GLContext/GLES.h"

enum GLCallKind
{
    kGLAction,
    kGLQuery,
    kGLSet,
    kGLSetBy1,
    kGLSetBy2,
    kGLSetBy1OnUnit,
    kGLSetBy2OnUnit,
    kGLEnable,
    kGLDisable,
    kGLClientEnable,
    kGLClientDisable,
};

// X (result, name, parameters, arguments, kind)
#define QUARN_GLES_FUNCTIONS(X) \
    /* state */ \
    X(void, glActiveTexture, (GLenum texture), (texture), kGLSet) \
    X(void, glClientActiveTexture, (GLenum texture), (texture), kGLSet) \
    X(void, glAlphaFunc, (GLenum func, GLfloat ref), (func, ref), kGLSet) \
    X(void, glBlendFunc, (GLenum sfactor, GLenum dfactor), (sfactor, dfactor), kGLSet) \
    X(void, glClearColor, (GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha), (red, green, blue, alpha), kGLSet) \
    X(void, glClearDepthf, (GLfloat depth), (depth), kGLSet) \
    X(void, glClearStencil, (GLint s), (s), kGLSet) \
    X(void, glColor4f, (GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha), (red, green, blue, alpha), kGLSet) \
    X(void, glColorMask, (GLboolean red, GLboolean green, GLboolean blue, GLboolean alpha), (red, green, blue, alpha), kGLSet) \
    X(void, glCullFace, (GLenum mode), (mode), kGLSet) \
    X(void, glDepthFunc, (GLenum func), (func), kGLSet) \
    X(void, glDepthMask, (GLboolean flag), (flag), kGLSet) \
    X(void, glFrontFace, (GLenum mode), (mode), kGLSet) \
    X(void, glLineWidth, (GLfloat width), (width), kGLSet) \
    X(void, glMatrixMode, (GLenum mode), (mode), kGLSet) \
    X(void, glNormal3f, (GLfloat nx, GLfloat ny, GLfloat nz), (nx, ny, nz), kGLSet) \
    X(void, glPointSize, (GLfloat size), (size), kGLSet) \
    X(void, glPolygonOffset, (GLfloat factor, GLfloat units), (factor, units), kGLSet) \
    X(void, glScissor, (GLint x, GLint y, GLsizei width, GLsizei height), (x, y, width, height), kGLSet) \
    X(void, glShadeModel, (GLenum mode), (mode), kGLSet) \
    X(void, glViewport, (GLint x, GLint y, GLsizei width, GLsizei height), (x, y, width, height), kGLSet) \
    X(void, glBindVertexArrayOES, (GLuint array), (array), kGLSet) \
    X(void, glHint, (GLenum target, GLenum mode), (target, mode), kGLSetBy1) \
    X(void, glPixelStorei, (GLenum pname, GLint param), (pname, param), kGLSetBy1) \
    X(void, glLightModelf, (GLenum pname, GLfloat param), (pname, param), kGLSetBy1) \
    X(void, glLightModelfv, (GLenum pname, const GLfloat* params), (pname, params), kGLSetBy1) \
    X(void, glFogf, (GLenum pname, GLfloat param), (pname, param), kGLSetBy1) \
    X(void, glFogfv, (GLenum pname, const GLfloat* params), (pname, params), kGLSetBy1) \
    X(void, glFogx, (GLenum pname, GLfixed param), (pname, param), kGLSetBy1) \
    X(void, glBindBuffer, (GLenum target, GLuint buffer), (target, buffer), kGLSetBy1) \
    X(void, glBindFramebufferOES, (GLenum target, GLuint framebuffer), (target, framebuffer), kGLSetBy1) \
    X(void, glBindRenderbufferOES, (GLenum target, GLuint renderbuffer), (target, renderbuffer), kGLSetBy1) \
    X(void, glLightf, (GLenum light, GLenum pname, GLfloat param), (light, pname, param), kGLSetBy2) \
    X(void, glLightfv, (GLenum light, GLenum pname, const GLfloat* params), (light, pname, params), kGLSetBy2) \
    X(void, glMaterialf, (GLenum face, GLenum pname, GLfloat param), (face, pname, param), kGLSetBy2) \
    X(void, glMaterialfv, (GLenum face, GLenum pname, const GLfloat* params), (face, pname, params), kGLSetBy2) \
    X(void, glBindTexture, (GLenum target, GLuint texture), (target, texture), kGLSetBy1OnUnit) \
    X(void, glTexEnvi, (GLenum target, GLenum pname, GLint param), (target, pname, param), kGLSetBy2OnUnit) \
    X(void, glTexEnvf, (GLenum target, GLenum pname, GLfloat param), (target, pname, param), kGLSetBy2OnUnit) \
    X(void, glTexEnvfv, (GLenum target, GLenum pname, const GLfloat* params), (target, pname, params), kGLSetBy2OnUnit) \
    X(void, glEnable, (GLenum cap), (cap), kGLEnable) \
    X(void, glDisable, (GLenum cap), (cap), kGLDisable) \
    X(void, glEnableClientState, (GLenum array), (array), kGLClientEnable) \
    X(void, glDisableClientState, (GLenum array), (array), kGLClientDisable) \
    /* matrices (relative to the matrix mode, so not checked) */ \
    X(void, glLoadIdentity, (void), (), kGLAction) \
    X(void, glLoadMatrixf, (const GLfloat* m), (m), kGLAction) \
    X(void, glMultMatrixf, (const GLfloat* m), (m), kGLAction) \
    X(void, glRotatef, (GLfloat angle, GLfloat x, GLfloat y, GLfloat z), (angle, x, y, z), kGLAction) \
    /* arrays, drawing, clearing, reading */ \
    X(void, glVertexPointer, (GLint size, GLenum type, GLsizei stride, const void* pointer), (size, type, stride, pointer), kGLAction) \
    X(void, glNormalPointer, (GLenum type, GLsizei stride, const void* pointer), (type, stride, pointer), kGLAction) \
    X(void, glColorPointer, (GLint size, GLenum type, GLsizei stride, const void* pointer), (size, type, stride, pointer), kGLAction) \
    X(void, glTexCoordPointer, (GLint size, GLenum type, GLsizei stride, const void* pointer), (size, type, stride, pointer), kGLAction) \
    X(void, glDrawArrays, (GLenum mode, GLint first, GLsizei count), (mode, first, count), kGLAction) \
    X(void, glDrawElements, (GLenum mode, GLsizei count, GLenum type, const void* indices), (mode, count, type, indices), kGLAction) \
    X(void, glClear, (GLbitfield mask), (mask), kGLAction) \
    X(void, glFlush, (void), (), kGLAction) \
    X(void, glFinish, (void), (), kGLAction) \
    X(void, glReadPixels, (GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type, void* pixels), (x, y, width, height, format, type, pixels), kGLAction) \
    /* textures and buffers */ \
    X(void, glGenTextures, (GLsizei n, GLuint* textures), (n, textures), kGLAction) \
    X(void, glDeleteTextures, (GLsizei n, const GLuint* textures), (n, textures), kGLAction) \
    X(void, glTexParameteri, (GLenum target, GLenum pname, GLint param), (target, pname, param), kGLAction) \
    X(void, glTexParameterf, (GLenum target, GLenum pname, GLfloat param), (target, pname, param), kGLAction) \
    X(void, glTexImage2D, (GLenum target, GLint level, GLint internalformat, GLsizei width, GLsizei height, GLint border, GLenum format, GLenum type, const void* pixels), (target, level, internalformat, width, height, border, format, type, pixels), kGLAction) \
    X(void, glTexSubImage2D, (GLenum target, GLint level, GLint xoffset, GLint yoffset, GLsizei width, GLsizei height, GLenum format, GLenum type, const void* pixels), (target, level, xoffset, yoffset, width, height, format, type, pixels), kGLAction) \
    X(void, glCompressedTexImage2D, (GLenum target, GLint level, GLenum internalformat, GLsizei width, GLsizei height, GLint border, GLsizei imageSize, const void* data), (target, level, internalformat, width, height, border, imageSize, data), kGLAction) \
    X(void, glCopyTexSubImage2D, (GLenum target, GLint level, GLint xoffset, GLint yoffset, GLint x, GLint y, GLsizei width, GLsizei height), (target, level, xoffset, yoffset, x, y, width, height), kGLAction) \
    X(void, glGenBuffers, (GLsizei n, GLuint* buffers), (n, buffers), kGLAction) \
    X(void, glDeleteBuffers, (GLsizei n, const GLuint* buffers), (n, buffers), kGLAction) \
    X(void, glBufferData, (GLenum target, GLsizeiptr size, const void* data, GLenum usage), (target, size, data, usage), kGLAction) \
    X(void, glBufferSubData, (GLenum target, GLintptr offset, GLsizeiptr size, const void* data), (target, offset, size, data), kGLAction) \
    X(void*, glMapBufferOES, (GLenum target, GLenum access), (target, access), kGLAction) \
    X(GLboolean, glUnmapBufferOES, (GLenum target), (target), kGLAction) \
    X(void, glGenVertexArraysOES, (GLsizei n, GLuint* arrays), (n, arrays), kGLAction) \
    X(void, glDeleteVertexArraysOES, (GLsizei n, const GLuint* arrays), (n, arrays), kGLAction) \
    /* framebuffer objects, discard and multisampling */ \
    X(void, glGenFramebuffersOES, (GLsizei n, GLuint* framebuffers), (n, framebuffers), kGLAction) \
    X(void, glDeleteFramebuffersOES, (GLsizei n, const GLuint* framebuffers), (n, framebuffers), kGLAction) \
    X(void, glGenRenderbuffersOES, (GLsizei n, GLuint* renderbuffers), (n, renderbuffers), kGLAction) \
    X(void, glDeleteRenderbuffersOES, (GLsizei n, const GLuint* renderbuffers), (n, renderbuffers), kGLAction) \
    X(void, glRenderbufferStorageOES, (GLenum target, GLenum internalformat, GLsizei width, GLsizei height), (target, internalformat, width, height), kGLAction) \
    X(void, glFramebufferRenderbufferOES, (GLenum target, GLenum attachment, GLenum renderbuffertarget, GLuint renderbuffer), (target, attachment, renderbuffertarget, renderbuffer), kGLAction) \
    X(void, glFramebufferTexture2DOES, (GLenum target, GLenum attachment, GLenum textarget, GLuint texture, GLint level), (target, attachment, textarget, texture, level), kGLAction) \
    X(void, glGenerateMipmapOES, (GLenum target), (target), kGLAction) \
    X(void, glDiscardFramebufferEXT, (GLenum target, GLsizei numAttachments, const GLenum* attachments), (target, numAttachments, attachments), kGLAction) \
    X(void, glRenderbufferStorageMultisampleAPPLE, (GLenum target, GLsizei samples, GLenum internalformat, GLsizei width, GLsizei height), (target, samples, internalformat, width, height), kGLAction) \
    X(void, glResolveMultisampleFramebufferAPPLE, (void), (), kGLAction) \
    /* queries */ \
    X(GLenum, glGetError, (void), (), kGLQuery) \
    X(void, glGetIntegerv, (GLenum pname, GLint* data), (pname, data), kGLQuery) \
    X(void, glGetFloatv, (GLenum pname, GLfloat* data), (pname, data), kGLQuery) \
    X(const GLubyte*, glGetString, (GLenum name), (name), kGLQuery) \
    X(GLboolean, glIsEnabled, (GLenum cap), (cap), kGLQuery) \
    X(GLboolean, glIsTexture, (GLuint texture), (texture), kGLQuery) \
    X(GLboolean, glIsFramebufferOES, (GLuint framebuffer), (framebuffer), kGLQuery) \
    X(GLboolean, glIsRenderbufferOES, (GLuint renderbuffer), (renderbuffer), kGLQuery) \
    X(GLenum, glCheckFramebufferStatusOES, (GLenum target), (target), kGLQuery) \
    X(void, glGetRenderbufferParameterivOES, (GLenum target, GLenum pname, GLint* params), (target, pname, params), kGLQuery)

#define QUARN_GLES_FUNCTION_POINTER(Result, Name, Parameters, Arguments, Kind) Result(GL_APIENTRY* Name) Parameters;

struct GLESFunctions
{
    QUARN_GLES_FUNCTIONS(QUARN_GLES_FUNCTION_POINTER)

    // The GL library's own functions.
    static GLESFunctions Library();
};

#undef QUARN_GLES_FUNCTION_POINTER

// The table every engine GL call goes through. Holds GLESFunctions::Library ()
// unless a recorder is installed.
extern GLESFunctions gGL;
