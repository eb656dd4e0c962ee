#include "WindowClear.h"

#include <QByteArray>
#include <QOpenGLContext>
#include <QOpenGLFunctions>

#include <atomic>

namespace {

using ClearFunction = void(QOPENGLF_APIENTRYP)(GLbitfield);

std::atomic<ClearFunction> qtClear{nullptr};
std::atomic<int> skipped{0};
// The context whose next clear of its own framebuffer keeps its colour; each render thread
// prepares and clears its own windows' frames.
thread_local QOpenGLContext* coveredContext = nullptr;

// Runs for every clear of every window, so a clear no picture covers asks nothing more.
void QOPENGLF_APIENTRY clearUnlessCovered(GLbitfield mask)
{
    QOpenGLContext* current = coveredContext ? QOpenGLContext::currentContext() : nullptr;
    if (current && current == coveredContext && (mask & GL_COLOR_BUFFER_BIT) != 0) {
        GLint bound = 0;
        current->functions()->glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
        if (static_cast<GLuint>(bound) == current->defaultFramebufferObject()) {
            mask &= ~static_cast<GLbitfield>(GL_COLOR_BUFFER_BIT);
            coveredContext = nullptr;
            skipped.fetch_add(1, std::memory_order_relaxed);
        }
    }
    if (mask != 0) {
        qtClear.load(std::memory_order_acquire)(mask);
    }
}

// Qt keeps the resolved functions of a share group in one table behind every
// QOpenGLFunctions of its contexts, and Qt Quick's renderer calls through it.
struct FunctionTable : QOpenGLFunctions {
    static QOpenGLFunctionsPrivate* of(QOpenGLFunctions* functions)
    {
        return functions->*(&FunctionTable::d_ptr);
    }
};

} // namespace

namespace windowClear {

bool softwareRasterised(QOpenGLContext* context)
{
    const auto* name = context ? context->functions()->glGetString(GL_RENDERER) : nullptr;
    if (!name) {
        return false;
    }
    const QByteArray renderer(reinterpret_cast<const char*>(name));
    for (const char* software : {"llvmpipe", "softpipe", "swrast"}) {
        if (renderer.contains(software)) {
            return true;
        }
    }
    return false;
}

void install(QOpenGLContext* context)
{
    if (!context || QOpenGLContext::currentContext() != context || !softwareRasterised(context)) {
        return;
    }
    QOpenGLFunctionsPrivate* table = FunctionTable::of(context->functions());
    if (!table || table->f.Clear == &clearUnlessCovered || !table->f.Clear) {
        return;
    }
    // Every table holds the same entry point; one that does not is left as it is.
    ClearFunction expected = nullptr;
    if (!qtClear.compare_exchange_strong(expected, table->f.Clear, std::memory_order_acq_rel) &&
        expected != table->f.Clear) {
        return;
    }
    table->f.Clear = &clearUnlessCovered;
}

bool installed()
{
    return qtClear.load(std::memory_order_acquire) != nullptr;
}

void coverNextClear(bool covered)
{
    coveredContext = covered ? QOpenGLContext::currentContext() : nullptr;
}

int skippedClears()
{
    return skipped.load(std::memory_order_relaxed);
}

} // namespace windowClear
