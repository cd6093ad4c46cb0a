# The headers a game includes, as installed under include/tarvel/ with their
# paths below src/ kept (so their own `#include "platform/core/log.hpp"`
# lines resolve against include/tarvel). Left out on purpose: the Beast
# WebSocket transport and the socket.io connection's engine.io framing
# (platform/net/websocket_transport*, engine_io_packet, socket_io_connection),
# the JSON parsers' insides (json_reader, structure_scan), the desktop
# module's loader, and everything of the game (src/game,
# src/app). tests/sdk/ checks that every quoted include of an installed
# header is installed too.
set(TARVEL_PUBLIC_HEADERS
  # framework
  framework/anti_cheat_pref.hpp framework/base_event.hpp framework/base_popup.hpp framework/base_pref.hpp
  framework/base_pref_io.hpp framework/data_base.hpp framework/data_base_io.hpp framework/encrypt_utils.hpp
  framework/event_manager.hpp framework/event_mono_behaviour.hpp framework/pref_cipher.hpp
  framework/record_recovery.hpp framework/scene_manager.hpp framework/scene_switching.hpp
  framework/singleton.hpp framework/singleton_prefab.hpp framework/sound.hpp
  framework/tarvel_scene_manager.hpp framework/test_scene.hpp framework/text_count_down.hpp
  framework/type_name.hpp
  # platform/audio
  platform/audio/audio_clip.hpp platform/audio/audio_device.hpp platform/audio/audio_source.hpp
  platform/audio/sound_recipe.hpp
  # platform/core
  platform/core/application.hpp platform/core/behaviour.hpp platform/core/clock.hpp
  platform/core/game_object.hpp platform/core/guard.hpp platform/core/layout_marks.hpp platform/core/log.hpp
  platform/core/main_thread.hpp platform/core/math.hpp platform/core/object.hpp platform/core/paths.hpp
  platform/core/process_state.hpp platform/core/result.hpp platform/core/routine.hpp
  platform/core/routine_scheduler.hpp platform/core/runtime.hpp platform/core/scene.hpp
  platform/core/screen.hpp platform/core/settings_list.hpp platform/core/signal.hpp platform/core/task.hpp
  platform/core/time.hpp platform/core/transform.hpp platform/core/tween.hpp platform/core/worker_pool.hpp
  # platform/crypto
  platform/crypto/crypto.hpp
  # platform/frontend/headless
  platform/frontend/headless/headless_loop.hpp
  # platform/frontend
  platform/frontend/window_keys.hpp
  # platform/json
  platform/json/document.hpp platform/json/json.hpp platform/json/json_fwd.hpp platform/json/record.hpp
  # platform/net
  platform/net/backoff.hpp platform/net/http_get.hpp platform/net/json_encoder.hpp
  platform/net/query_parameters.hpp platform/net/socket_io_client.hpp
  platform/net/socket_io_packet.hpp platform/net/url.hpp
  # platform/standins
  platform/standins/ad_mediation.hpp platform/standins/ad_mediation_settings.hpp
  platform/standins/analytics.hpp platform/standins/attribution.hpp platform/standins/haptics.hpp
  platform/standins/remote_config_service.hpp platform/standins/social_platform.hpp
  # platform/storage
  platform/storage/instance_lock.hpp platform/storage/json_lines_file.hpp platform/storage/pictures.hpp
  platform/storage/pref_store.hpp platform/storage/resources.hpp
  # platform/ui
  platform/ui/button.hpp platform/ui/canvas.hpp platform/ui/component_kinds.hpp platform/ui/graphic.hpp
  platform/ui/grid_layout.hpp platform/ui/image.hpp platform/ui/listeners.hpp platform/ui/pointer_events.hpp
  platform/ui/pointer_input.hpp platform/ui/rect_transform.hpp platform/ui/rich_text.hpp
  platform/ui/screen_cover.hpp platform/ui/selectable.hpp platform/ui/tap.hpp platform/ui/text.hpp
  platform/ui/ui_elements.hpp
  # platform/world
  platform/world/animator.hpp platform/world/bounds.hpp platform/world/box_collider.hpp
  platform/world/camera.hpp platform/world/shape.hpp platform/world/world_text.hpp
  # services
  services/ad_events.hpp services/ads_debug.hpp services/ads_max.hpp services/any_value.hpp
  services/firebase_manager.hpp services/i_ads_manager.hpp
  services/remote_config.hpp services/tarvel_ads_sdk.hpp services/tarvel_app_utils.hpp
  services/tarvel_config.hpp
  # telemetry
  telemetry/adjust_logger.hpp telemetry/adjust_manager.hpp telemetry/callback_info.hpp
  telemetry/connection_events.hpp telemetry/event_cache.hpp telemetry/event_io.hpp telemetry/facebook_sdk.hpp
  telemetry/game_server_messages.hpp telemetry/i_logger.hpp telemetry/json_encoder.hpp telemetry/outbox.hpp
  telemetry/remote_pref.hpp telemetry/report_delivery.hpp telemetry/sdk_start.hpp telemetry/server_logger.hpp
  telemetry/socket_connection.hpp telemetry/socket_handlers.hpp telemetry/tarvel_logger.hpp
  telemetry/tarvel_sdk.hpp telemetry/user_info.hpp
)

# The SDL desktop front-end's (the package's component `sdl`, installed only
# when the front-end is built): the front-end, the SDL session's display
# checks and the letterbox its window draws in. Its drawing and input
# insides stay out.
set(TARVEL_SDL_PUBLIC_HEADERS
  platform/frontend/sdl/letterbox.hpp platform/frontend/sdl/sdl_frontend.hpp
  platform/frontend/sdl/sdl_session.hpp
)
