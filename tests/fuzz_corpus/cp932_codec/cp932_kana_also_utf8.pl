# ñ
print 1;
