#!/bin/sh
# Puts the stored DoS protection into effect.
case $1 in
restart) cp /etc/fw_security/settings.json /run/dos.active ;;
*) echo "usage: $0 restart" >&2 && exit 2 ;;
esac
