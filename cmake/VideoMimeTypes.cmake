# The video types the engine plays, as the shared MIME database names them. One list: the
# desktop entry offers Brontel for them and the media-player interface on the session bus
# reports them.
set(BRONTEL_VIDEO_MIME_TYPES
  video/3gpp
  video/3gpp2
  video/dv
  video/mp2t
  video/mp4
  video/mpeg
  video/ogg
  video/quicktime
  video/webm
  video/x-flv
  video/x-matroska
  video/x-ms-wmv
  video/x-msvideo
  video/x-ogm+ogg
  video/x-theora+ogg
  video/x-matroska-3d
  application/vnd.ms-asf
)
