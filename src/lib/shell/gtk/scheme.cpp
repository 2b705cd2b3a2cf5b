/*
 * Serves the embedded page's files under a custom URI scheme of the web context, and maps a
 * window's url to an address under that scheme's origin.
 */
#include "shell/gtk/scheme.hpp"

#include <gio/gio.h>

#include <memory>
#include <vector>

namespace tarnwick::shell::gtk {
namespace {

void serve_request(WebKitURISchemeRequest* request, gpointer data) {
  const auto& assets = *static_cast<const Assets*>(data);
  const char* path = webkit_uri_scheme_request_get_path(request);
  auto file = serve(assets, path ? path : "");
  if (!file) {
    // A path that serve cannot find fails as not found instead of returning an empty body.
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no such page file");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  // The body moves to the heap, owned by the GBytes whose free function deletes it when the stream
  // and request release it.
  auto body = std::make_unique<std::vector<std::uint8_t>>(std::move(file->body));
  gsize size = body->size();
  GBytes* bytes = g_bytes_new_with_free_func(
      body->data(), size,
      [](gpointer owned) { delete static_cast<std::vector<std::uint8_t>*>(owned); }, body.get());
  body.release();  // the bytes own it now
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  std::string content_type(file->content_type);
  webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(size),
                                   content_type.c_str());
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

}  // namespace

void register_page_scheme(WebKitWebContext* context, const Assets& assets) {
  // No destroy notify is given, so assets must outlive the context; the const cast only fills the
  // gpointer slot.
  webkit_web_context_register_uri_scheme(context, kScheme, serve_request,
                                         const_cast<Assets*>(&assets), nullptr);
  // The page may fetch its own files; the origin is not marked secure, as a plain-http
  // origin would not be.
  webkit_security_manager_register_uri_scheme_as_cors_enabled(
      webkit_web_context_get_security_manager(context), kScheme);
}

std::string page_address(std::string_view url) {
  if (url.find("://") != std::string_view::npos) return std::string(url);
  if (url.ends_with("index.html")) url.remove_suffix(std::string_view("index.html").size());
  if (url.starts_with('/')) url.remove_prefix(1);
  return std::string(kOrigin) + "/" + std::string(url);
}

}  // namespace tarnwick::shell::gtk
