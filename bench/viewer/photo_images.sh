# Sourced by the viewer's benchmark scripts, with $root and $build set and
# tavlin_cli built there: the generated 4000 x 3000 images (photo24.bmp,
# photo.png and the rest of make_images.py) in $images, made once.
images="$build/bench-viewer-images"
if [ ! -s "$images/photo.png" ]; then
  echo "Generating the test images in $images" >&2
  python3 "$root/bench/viewer/make_images.py" "$images"
  "$build/tools/tavlin" encode "$images/photo24.bmp" "$images/photo.png"
fi
