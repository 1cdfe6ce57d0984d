// The extension functions named in GLES.h, each resolved once through
// eglGetProcAddress. One table makes every definition, so the list in the
// header and the forwarding here cannot drift apart.

#include "Platform/GLContext/GLES.h"

#include <EGL/egl.h>

// Defines the GL extension functions as ordinary linkable functions that pass each call on to the
// driver. The table holds one row per function: result type, name, parameter list and argument
// list. The definition macro turns a row into a function body, and the extern "C" block at the end
// applies it to the whole table. Both lists keep their parentheses, so their commas do not split
// the row into more macro arguments. The last list must repeat the parameter names in order,
// because it becomes the forwarded call.
#define QUARN_GL_EXTENSION_FUNCTIONS(X) \
    X(GLboolean, glIsRenderbufferOES, (GLuint renderbuffer), (renderbuffer)) \
    X(void, glBindRenderbufferOES, (GLenum target, GLuint renderbuffer), (target, renderbuffer)) \
    X(void, glDeleteRenderbuffersOES, (GLsizei n, const GLuint* renderbuffers), (n, renderbuffers)) \
    X(void, glGenRenderbuffersOES, (GLsizei n, GLuint* renderbuffers), (n, renderbuffers)) \
    X(void, glRenderbufferStorageOES, (GLenum target, GLenum internalformat, GLsizei width, GLsizei height), (target, internalformat, width, height)) \
    X(void, glGetRenderbufferParameterivOES, (GLenum target, GLenum pname, GLint* params), (target, pname, params)) \
    X(GLboolean, glIsFramebufferOES, (GLuint framebuffer), (framebuffer)) \
    X(void, glBindFramebufferOES, (GLenum target, GLuint framebuffer), (target, framebuffer)) \
    X(void, glDeleteFramebuffersOES, (GLsizei n, const GLuint* framebuffers), (n, framebuffers)) \
    X(void, glGenFramebuffersOES, (GLsizei n, GLuint* framebuffers), (n, framebuffers)) \
    X(GLenum, glCheckFramebufferStatusOES, (GLenum target), (target)) \
    X(void, glFramebufferRenderbufferOES, (GLenum target, GLenum attachment, GLenum renderbuffertarget, GLuint renderbuffer), (target, attachment, renderbuffertarget, renderbuffer)) \
    X(void, glFramebufferTexture2DOES, (GLenum target, GLenum attachment, GLenum textarget, GLuint texture, GLint level), (target, attachment, textarget, texture, level)) \
    X(void, glGetFramebufferAttachmentParameterivOES, (GLenum target, GLenum attachment, GLenum pname, GLint* params), (target, attachment, pname, params)) \
    X(void, glGenerateMipmapOES, (GLenum target), (target)) \
    X(void, glEGLImageTargetTexture2DOES, (GLenum target, GLeglImageOES image), (target, image)) \
    X(void, glEGLImageTargetRenderbufferStorageOES, (GLenum target, GLeglImageOES image), (target, image)) \
    X(void, glBindVertexArrayOES, (GLuint array), (array)) \
    X(void, glDeleteVertexArraysOES, (GLsizei n, const GLuint* arrays), (n, arrays)) \
    X(void, glGenVertexArraysOES, (GLsizei n, GLuint* arrays), (n, arrays)) \
    X(GLboolean, glIsVertexArrayOES, (GLuint array), (array)) \
    X(void*, glMapBufferOES, (GLenum target, GLenum access), (target, access)) \
    X(GLboolean, glUnmapBufferOES, (GLenum target), (target)) \
    X(void, glGetBufferPointervOES, (GLenum target, GLenum pname, void** params), (target, pname, params)) \
    X(void, glDiscardFramebufferEXT, (GLenum target, GLsizei numAttachments, const GLenum* attachments), (target, numAttachments, attachments)) \
    X(void, glRenderbufferStorageMultisampleAPPLE, (GLenum target, GLsizei samples, GLenum internalformat, GLsizei width, GLsizei height), (target, samples, internalformat, width, height)) \
    X(void, glResolveMultisampleFramebufferAPPLE, (void), ())

// The pointer is a function-local static, so the lookup runs on the first call and its result is
// kept, even a null one. The cast of 0 fits every row: it gives GL_FALSE, a null pointer or, for
// void, nothing. Without the driver's function, output parameters stay unwritten, and
// glCheckFramebufferStatusOES returns 0, which is not GL_FRAMEBUFFER_COMPLETE_OES.
#define QUARN_DEFINE_GL_EXTENSION_FUNCTION(Result, Name, Parameters, Arguments) \
    GL_API Result GL_APIENTRY Name Parameters \
    { \
        using Function = Result(GL_APIENTRY*) Parameters; \
        static const Function function = reinterpret_cast<Function>(eglGetProcAddress(#Name)); \
        if (!function) \
            return static_cast<Result>(0); \
        return function Arguments; \
    }

extern "C" {
// C linkage makes these definitions match the prototypes in glext.h. No semicolon follows, since
// each row expands to a complete function body.
QUARN_GL_EXTENSION_FUNCTIONS(QUARN_DEFINE_GL_EXTENSION_FUNCTION)
}
