#!/bin/sh
# Runs a command as on a system without the FFmpeg-based decoders
# (gstreamer1.0-libav) and the JPEG decoder: the media framework sees every
# other plugin this system has, through a folder and a registry of its own.
# Usage: without_decoders.sh PLUGIN-FOLDER COMMAND...
set -eu
plugins=$1
shift
hidden=$(mktemp -d)
trap 'rm -rf "$hidden"' EXIT
for plugin in "$plugins"/*.so; do
  case ${plugin##*/} in
    libgstlibav.so | libgstjpeg.so) ;;
    *) ln -s "$plugin" "$hidden/" ;;
  esac
done
unset GST_PLUGIN_PATH
GST_PLUGIN_SYSTEM_PATH=$hidden GST_REGISTRY=$hidden/registry.bin "$@"
