#include "VideoSurfaceItem.h"

#include "MpvRenderThread.h"
#include "WindowClear.h"

#include <QOpenGLBuffer>
#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QOpenGLShaderProgram>
#include <QOpenGLVertexArrayObject>
#include <QQuickWindow>
#include <QSGRenderNode>

#include <array>
#include <cmath>
#include <cstddef>
#include <memory>

namespace {

// The first row of the texture is the top of the picture.
constexpr char vertexSource[] = R"(
attribute vec2 position;
attribute vec2 texCoord;
uniform mat4 matrix;
varying vec2 uv;
void main() {
    uv = texCoord;
    gl_Position = matrix * vec4(position, 0.0, 1.0);
}
)";

constexpr char fragmentSource[] = R"(
uniform sampler2D frame;
uniform float opacity;
varying vec2 uv;
void main() {
#ifdef TRANSLUCENT
    gl_FragColor = texture2D(frame, uv) * opacity;
#else
    gl_FragColor = texture2D(frame, uv);
#endif
}
)";

// The engine's texture drawn as one quad with plain OpenGL. Through a texture node Qt draws
// it depth-tested and filtered, which a software rasteriser pays for on every pixel of every
// frame; unblended, untested and, at one texel per pixel, unfiltered, it costs about half, and
// as it covers the window the rasteriser skips the clear underneath. Every function runs on
// the scene graph's render thread (the main thread under the basic render loop) with the
// window's context current.
class VideoNode : public QSGRenderNode {
public:
    ~VideoNode() override { releaseResources(); }

    // `pixels` is the item's size in device pixels, `target` the window's.
    void setFrame(unsigned int texture, QSize textureSize, QRectF rect, QSize pixels, QSize target)
    {
        m_texture = texture;
        m_textureSize = textureSize;
        m_rect = rect;
        m_pixels = pixels;
        m_target = target;
        markDirty(DirtyMaterial);
    }

    // Qt 6.4 leaves the node's matrix dangling by the time render() runs. Runs before the
    // window's framebuffer is cleared for the frame.
    void prepare() override
    {
        m_modelView = *matrix();
        m_opacity = static_cast<float>(inheritedOpacity());
        windowClear::coverNextClear(coversTarget());
    }

    void render(const RenderState* state) override
    {
        QOpenGLContext* context = QOpenGLContext::currentContext();
        if (!context || m_texture == 0 || m_failed) {
            return;
        }
        const QMatrix4x4 matrix = *state->projectionMatrix() * m_modelView;
        if (m_opacity >= 1.0F && copy(context, matrix)) {
            return;
        }
        const bool translucent = m_opacity < 1.0F;
        Program& program = m_programs[translucent ? 1 : 0];
        if ((!program.shaders && !createProgram(context, translucent, program)) ||
            (!m_vertices && !createVertices(context))) {
            return;
        }
        QOpenGLExtraFunctions* gl = context->extraFunctions();

        program.shaders->bind();
        program.shaders->setUniformValue(program.matrix, matrix);
        if (translucent) {
            program.shaders->setUniformValue(program.opacity, m_opacity);
        }
        bindVertices(gl);

        gl->glActiveTexture(GL_TEXTURE0);
        gl->glBindTexture(GL_TEXTURE_2D, m_texture);
        const GLint filter = m_textureSize == m_pixels ? GL_NEAREST : GL_LINEAR;
        gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
        gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);

        // Nothing of what Qt drew last may reach the video: blending left on tints it. The
        // item is a direct, unclipped child of the window's content item, so no scissor or
        // stencil clip applies. Qt sets no viewport for a render node.
        gl->glViewport(0, 0, m_target.width(), m_target.height());
        resetState(gl);
        if (translucent) {
            gl->glEnable(GL_BLEND);
            gl->glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        }
        gl->glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);

        gl->glBindTexture(GL_TEXTURE_2D, 0);
        releaseVertices(gl);
        program.shaders->release();
    }

    void releaseResources() override
    {
        if (!QOpenGLContext::currentContext()) {
            // The context, and with it every object made in it, is gone already.
            m_framebuffer = 0;
            (void)m_vertexArray.release();
            (void)m_vertices.release();
            for (Program& program : m_programs) {
                (void)program.shaders.release();
            }
            return;
        }
        if (m_framebuffer != 0) {
            QOpenGLContext::currentContext()->functions()->glDeleteFramebuffers(1, &m_framebuffer);
            m_framebuffer = 0;
        }
        m_vertexArray.reset();
        m_vertices.reset();
        for (Program& program : m_programs) {
            program.shaders.reset();
        }
    }

    StateFlags changedStates() const override
    {
        return DepthState | StencilState | ScissorState | ColorState | BlendState | CullState |
               ViewportState;
    }

    RenderingFlags flags() const override { return BoundedRectRendering; }
    QRectF rect() const override { return m_rect; }

private:
    // Whether render() will overwrite every pixel of the window opaquely, by the copy or, where
    // that cannot be set up, by the same unscaled draw.
    bool coversTarget() const
    {
        return m_texture != 0 && !m_failed && m_opacity >= 1.0F && !m_target.isEmpty() &&
               m_textureSize == m_pixels && m_pixels == m_target && m_rect.topLeft().isNull() &&
               m_modelView.isIdentity();
    }

    static void resetState(QOpenGLExtraFunctions* gl)
    {
        gl->glDisable(GL_DEPTH_TEST);
        gl->glDisable(GL_STENCIL_TEST);
        gl->glDisable(GL_SCISSOR_TEST);
        gl->glDisable(GL_CULL_FACE);
        gl->glDisable(GL_BLEND);
        gl->glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    }

    // A frame that covers whole pixels at one texel each is copied into the framebuffer, which
    // Mesa's software rasteriser does as a plain memory copy, where a textured draw costs about
    // a quarter of what rendering the frame does. False when the frame is scaled or rotated, or
    // the copy cannot be set up; the caller then draws it.
    bool copy(QOpenGLContext* context, const QMatrix4x4& matrix)
    {
        if (m_textureSize != m_pixels || m_target.isEmpty()) {
            return false;
        }
        // The item's corners in the framebuffer's pixels, whose rows run bottom to top.
        const auto pixel = [&](QPointF point) {
            const QPointF ndc = matrix.map(point);
            return QPointF((ndc.x() + 1) / 2 * m_target.width(),
                           (ndc.y() + 1) / 2 * m_target.height());
        };
        const QPointF topLeft = pixel(m_rect.topLeft());
        const QPointF bottomRight = pixel(m_rect.bottomRight());
        const QPoint top(static_cast<int>(std::lround(topLeft.x())),
                         static_cast<int>(std::lround(topLeft.y())));
        const QPoint bottom(static_cast<int>(std::lround(bottomRight.x())),
                            static_cast<int>(std::lround(bottomRight.y())));
        const auto whole = [](QPointF exact, QPoint rounded) {
            return std::abs(exact.x() - rounded.x()) < 0.01 &&
                   std::abs(exact.y() - rounded.y()) < 0.01;
        };
        if (!whole(topLeft, top) || !whole(bottomRight, bottom) ||
            bottom.x() - top.x() != m_textureSize.width() ||
            std::abs(top.y() - bottom.y()) != m_textureSize.height()) {
            return false;
        }

        QOpenGLExtraFunctions* gl = context->extraFunctions();
        if (m_framebuffer == 0) {
            gl->glGenFramebuffers(1, &m_framebuffer);
        }
        GLint previousRead = 0;
        gl->glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previousRead);
        gl->glBindFramebuffer(GL_READ_FRAMEBUFFER, m_framebuffer);
        // Attached afresh each time: the engine's textures are replaced when the size changes.
        gl->glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                                   m_texture, 0);
        const bool complete =
            gl->glCheckFramebufferStatus(GL_READ_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        if (complete) {
            resetState(gl);
            // The texture's first row is the picture's top. A window's framebuffer is stored
            // top row first as well, so this copy, upside down in OpenGL's terms, is a plain
            // one in memory.
            gl->glBlitFramebuffer(0, 0, m_textureSize.width(), m_textureSize.height(), top.x(),
                                  top.y(), bottom.x(), bottom.y(), GL_COLOR_BUFFER_BIT, GL_NEAREST);
        }
        gl->glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
        gl->glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(previousRead));
        return complete;
    }

    struct Program {
        std::unique_ptr<QOpenGLShaderProgram> shaders;
        int matrix = -1;
        int opacity = -1;
    };

    // The opaque case has its own program: even one multiplication costs the rasteriser
    // noticeably over a whole window.
    bool createProgram(QOpenGLContext* context, bool translucent, Program& program)
    {
        const bool gles = context->isOpenGLES();
        const bool core = !gles && context->format().profile() == QSurfaceFormat::CoreProfile;
        const QByteArray vertexHeader = gles   ? "#version 100\n"
                                        : core ? "#version 150\n#define attribute in\n"
                                                 "#define varying out\n"
                                               : "#version 120\n";
        QByteArray fragmentHeader = gles   ? "#version 100\nprecision mediump float;\n"
                                    : core ? "#version 150\n#define varying in\n"
                                             "#define texture2D texture\n"
                                             "out vec4 fragColor;\n"
                                             "#define gl_FragColor fragColor\n"
                                           : "#version 120\n";
        if (translucent) {
            fragmentHeader += "#define TRANSLUCENT\n";
        }
        auto shaders = std::make_unique<QOpenGLShaderProgram>();
        shaders->addShaderFromSourceCode(QOpenGLShader::Vertex, vertexHeader + vertexSource);
        shaders->addShaderFromSourceCode(QOpenGLShader::Fragment, fragmentHeader + fragmentSource);
        shaders->bindAttributeLocation("position", positionAttribute);
        shaders->bindAttributeLocation("texCoord", texCoordAttribute);
        if (!shaders->link()) {
            qWarning("The video cannot be drawn: %s", qPrintable(shaders->log()));
            m_failed = true;
            return false;
        }
        shaders->bind();
        shaders->setUniformValue("frame", 0);
        program.matrix = shaders->uniformLocation("matrix");
        program.opacity = shaders->uniformLocation("opacity");
        shaders->release();
        program.shaders = std::move(shaders);
        return true;
    }

    bool createVertices(QOpenGLContext* context)
    {
        auto vertices = std::make_unique<QOpenGLBuffer>(QOpenGLBuffer::VertexBuffer);
        if (!vertices->create()) {
            m_failed = true;
            return false;
        }
        vertices->setUsagePattern(QOpenGLBuffer::DynamicDraw);
        vertices->bind();
        vertices->allocate(static_cast<int>(sizeof(Vertex) * 4));
        // A context without vertex array objects has the attributes set up for every draw.
        m_vertexArray = std::make_unique<QOpenGLVertexArrayObject>();
        if (m_vertexArray->create()) {
            m_vertexArray->bind();
            setUpAttributes(context->extraFunctions());
            m_vertexArray->release();
        }
        vertices->release();
        m_vertices = std::move(vertices);
        m_uploadedRect = QRectF();
        return true;
    }

    struct Vertex {
        float x, y, u, v;
    };
    static constexpr GLuint positionAttribute = 0;
    static constexpr GLuint texCoordAttribute = 1;

    static void setUpAttributes(QOpenGLExtraFunctions* gl)
    {
        gl->glEnableVertexAttribArray(positionAttribute);
        gl->glEnableVertexAttribArray(texCoordAttribute);
        gl->glVertexAttribPointer(positionAttribute, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                                  nullptr);
        gl->glVertexAttribPointer(texCoordAttribute, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                                  reinterpret_cast<const void*>(offsetof(Vertex, u)));
    }

    void bindVertices(QOpenGLExtraFunctions* gl)
    {
        m_vertices->bind();
        if (m_rect != m_uploadedRect) {
            const auto left = static_cast<float>(m_rect.left());
            const auto top = static_cast<float>(m_rect.top());
            const auto right = static_cast<float>(m_rect.right());
            const auto bottom = static_cast<float>(m_rect.bottom());
            const Vertex quad[4] = {
                {left, top, 0, 0}, {right, top, 1, 0}, {left, bottom, 0, 1}, {right, bottom, 1, 1}};
            m_vertices->write(0, quad, static_cast<int>(sizeof(quad)));
            m_uploadedRect = m_rect;
        }
        if (m_vertexArray->isCreated()) {
            m_vertexArray->bind();
        } else {
            setUpAttributes(gl);
        }
    }

    void releaseVertices(QOpenGLExtraFunctions* gl)
    {
        if (m_vertexArray->isCreated()) {
            m_vertexArray->release();
        } else {
            gl->glDisableVertexAttribArray(positionAttribute);
            gl->glDisableVertexAttribArray(texCoordAttribute);
        }
        m_vertices->release();
    }

    unsigned int m_texture = 0;
    QSize m_textureSize;
    QRectF m_rect;
    QSize m_pixels;
    QSize m_target;
    QMatrix4x4 m_modelView;
    float m_opacity = 1;
    bool m_failed = false;
    GLuint m_framebuffer = 0;          // reads the engine's texture for copying
    std::array<Program, 2> m_programs; // opaque, translucent
    std::unique_ptr<QOpenGLBuffer> m_vertices;
    std::unique_ptr<QOpenGLVertexArrayObject> m_vertexArray;
    QRectF m_uploadedRect;
};

} // namespace

VideoSurfaceItem::VideoSurfaceItem(MpvRenderThread* renderer, QQuickItem* parent)
    : QQuickItem(parent)
{
    setFlag(ItemHasContents);
    m_holdTimer.setSingleShot(true);
    connect(&m_holdTimer, &QTimer::timeout, this, &VideoSurfaceItem::releasePicture);
    setRenderer(renderer);
}

void VideoSurfaceItem::holdPicture(std::chrono::milliseconds timeout)
{
    m_holding = true;
    m_holdUntil = std::chrono::steady_clock::now() + timeout;
    m_holdTimer.start(timeout);
}

void VideoSurfaceItem::releasePicture()
{
    m_holdTimer.stop();
    if (m_holding) {
        m_holding = false;
        update();
    }
}

bool VideoSurfaceItem::holding() const
{
    return m_holding && std::chrono::steady_clock::now() < m_holdUntil;
}

MpvRenderThread* VideoSurfaceItem::renderer() const
{
    return m_renderer;
}

void VideoSurfaceItem::setRenderer(MpvRenderThread* renderer)
{
    if (m_renderer == renderer) {
        return;
    }
    if (m_renderer) {
        disconnect(m_renderer, nullptr, this, nullptr);
    }
    m_renderer = renderer;
    // A held picture is the old renderer's texture, which goes with it.
    m_holdTimer.stop();
    m_holding = false;
    if (m_renderer) {
        connect(m_renderer, &MpvRenderThread::frameReady, this, &QQuickItem::update,
                Qt::QueuedConnection);
        reportSize();
    }
    update();
}

QSGNode* VideoSurfaceItem::updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData*)
{
    auto* node = static_cast<VideoNode*>(oldNode);
    // The frame on screen stays untouched by the renderer until a newer one is taken.
    if (node && holding()) {
        return node;
    }
    // A frame of another size would show scaled or cropped: after a resize or a change of
    // full screen the picture is drawn anew at the new size (paused too), which takes a frame's
    // time. Until it comes the window shows nothing rather than the old picture.
    const QSize pixels = pixelSize();
    const auto frame = m_renderer && !pixels.isEmpty()
                           ? m_renderer->takeFrame(pixels, std::chrono::milliseconds(250))
                           : std::nullopt;
    if (!frame || width() <= 0 || height() <= 0) {
        delete node;
        return nullptr;
    }
    if (!node) {
        node = new VideoNode;
    }
    const QSize target =
        (QSizeF(window()->size()) * window()->effectiveDevicePixelRatio()).toSize();
    node->setFrame(frame->texture, frame->size, boundingRect(), pixels, target);
    Q_EMIT framePresented(frame->size, pixels);
    return node;
}

void VideoSurfaceItem::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size()) {
        // The window has its new size, or the one the window manager gave instead.
        releasePicture();
        reportSize();
        update();
    }
}

void VideoSurfaceItem::itemChange(ItemChange change, const ItemChangeData& value)
{
    QQuickItem::itemChange(change, value);
    if (change == ItemSceneChange || change == ItemDevicePixelRatioHasChanged) {
        reportSize();
    }
}

QSize VideoSurfaceItem::pixelSize() const
{
    const qreal ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    return QSize(static_cast<int>(std::lround(width() * ratio)),
                 static_cast<int>(std::lround(height() * ratio)));
}

void VideoSurfaceItem::reportSize()
{
    if (!m_renderer || !window() || width() <= 0 || height() <= 0) {
        return;
    }
    m_renderer->setTargetSize(pixelSize());
}
